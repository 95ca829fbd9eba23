#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QPaintDevice;

// Dialog units scaled by the dialog font, the way the original platform does
// it: a horizontal unit is a quarter of the font's average character width,
// a vertical unit an eighth of its character height. A window laid out in
// these units keeps its proportions whatever font and screen it meets.
class CDialogUnits
{
public:
    CDialogUnits(int nAverageCharWidth, int nCharHeight);
    static CDialogUnits ForFont(const QFont& font, const QPaintDevice* pDevice);

    int AverageCharWidth() const { return m_nAverageCharWidth; }
    int CharHeight() const { return m_nCharHeight; }

    int ToPixelsX(int nUnits) const;
    int ToPixelsY(int nUnits) const;
    // Each edge is converted on its own, so neighbouring controls stay
    // flush however the sizes round.
    QRect ToPixels(const QRect& rcUnits) const;
    QSize ToPixels(const QSize& sizeUnits) const;

private:
    int m_nAverageCharWidth;
    int m_nCharHeight;
};

// The installed font that stands in for a face named in a template. The
// templates name Japanese Windows UI faces; here they become a Japanese
// gothic of the same point size.
QFont MapDialogFont(const QString& strFace, int nPoints);
