#pragma once

#include <QString>

#include <cstdint>

// A size as a Japanese desktop writes it ("512 バイト", "1.5 KB").
QString DataSizeText(uint64_t nBytes);
