/*
 * Converts template measurements to pixels for one font. ForFont measures the font once and keeps
 * two figures; ToPixelsX and ToPixelsY scale by them through MulDiv, and the rectangle and size
 * conversions build on those two. MapDialogFont stands apart: it picks a font for a template's
 * face name and uses neither figure.
 */
#include "CDialogUnits.h"

#include <QFontMetrics>
#include <QStringList>

namespace {

// a * b / c rounded to nearest, as the original platform's MulDiv.
int MulDiv(int a, int b, int c)
{
    // The 64-bit product cannot overflow before the division. Division truncates toward zero, so
    // half of c is added away from zero first: 5 * 7 / 4 gives 37 / 4 = 9, and -5 gives -9. c must
    // be positive.
    const long long product = static_cast<long long>(a) * b;
    return static_cast<int>(product >= 0 ? (product + c / 2) / c : (product - c / 2) / c);
}

bool IsWindowsUiFace(const QString& strFace)
{
    static const QStringList faces = {
        QStringLiteral("MS UI Gothic"), QStringLiteral("MS Shell Dlg"), QStringLiteral("MS Shell Dlg 2"),
        QStringLiteral("MS Gothic"),    QStringLiteral("MS PGothic"),
    };
    return faces.contains(strFace, Qt::CaseInsensitive);
}

} // namespace

CDialogUnits::CDialogUnits(int nAverageCharWidth, int nCharHeight)
    : m_nAverageCharWidth(nAverageCharWidth), m_nCharHeight(nCharHeight)
{
}

CDialogUnits CDialogUnits::ForFont(const QFont& font, const QPaintDevice* pDevice)
{
    const QFontMetrics metrics(font, pDevice);
    // The original measures the Latin alphabet and rounds half its width
    // per 26 letters; the same figure keeps the same layouts.
    const int nAlphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // An alphabet 390 pixels wide gives 390 / 26 = 15, then (15 + 1) / 2 = 8.
    return CDialogUnits((nAlphabetWidth / 26 + 1) / 2, metrics.height());
}

int CDialogUnits::ToPixelsX(int nUnits) const
{
    return MulDiv(nUnits, m_nAverageCharWidth, 4);
}

int CDialogUnits::ToPixelsY(int nUnits) const
{
    return MulDiv(nUnits, m_nCharHeight, 8);
}

QRect CDialogUnits::ToPixels(const QRect& rcUnits) const
{
    const int nLeft = ToPixelsX(rcUnits.x());
    const int nTop = ToPixelsY(rcUnits.y());
    // At an average width of 7, x 3 and width 3 give edges 5 and 11, so 6 pixels; the width
    // converted alone would give 5.
    const int nRight = ToPixelsX(rcUnits.x() + rcUnits.width());
    const int nBottom = ToPixelsY(rcUnits.y() + rcUnits.height());
    return QRect(nLeft, nTop, nRight - nLeft, nBottom - nTop);
}

QSize CDialogUnits::ToPixels(const QSize& sizeUnits) const
{
    return QSize(ToPixelsX(sizeUnits.width()), ToPixelsY(sizeUnits.height()));
}

QFont MapDialogFont(const QString& strFace, int nPoints)
{
    QFont font;
    if (IsWindowsUiFace(strFace)) {
        // Qt tries the families in this order and takes the first one installed.
        font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                          QStringLiteral("IPAexGothic"), QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic")});
        font.setStyleHint(QFont::SansSerif);
    } else {
        font.setFamily(strFace);
    }
    font.setPointSize(nPoints);
    return font;
}
