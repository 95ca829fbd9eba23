#pragma once

#include "CString.h"
#include "ResultListing.h"

struct CRunState;

// The format a saved listing takes from its file's name: a name ending in
// ".json" (any case) gets the JSON document, any other the lines.
ListingFormat ListingFormatForPath(const CString& strPath);

// Writes the run's groups to strPath in that format, exactly as the console
// prints them. The file is replaced whole or not at all. Returns 0, or the
// system's error number.
int SaveGroupListing(const CRunState& state, const CString& strPath, const JsonTotals& totals = {},
                     const ListingScope& scope = {});

// Writes the run's files only in folder 2 the same way, as the console's
// --only-in-2 prints them.
int SaveOnlyIn2Listing(const CRunState& state, const CString& strPath);
