#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

// A dialog as the resource data describes it: positions and sizes are in
// dialog units, which only the builder turns into pixels.
// A list view is a list with columns under a header (a report list).
enum class ControlKind { PushButton, DefaultPushButton, Static, Edit, ListBox, ListView, AutoCheckBox, ComboBox };

struct ControlTemplate
{
    int nId = -1;  // -1: a label nothing refers to
    ControlKind kind = ControlKind::Static;
    QString strText;
    QRect rcUnits;
    QStringList styles;
    // The dialog's edges ("left", "top", "right", "bottom") the control
    // keeps its distance to when the dialog is resized; none: left and top.
    QStringList anchors;

    bool HasStyle(const char* pszStyle) const { return styles.contains(QLatin1String(pszStyle)); }
    bool IsAnchored(const char* pszEdge) const { return anchors.contains(QLatin1String(pszEdge)); }
};

struct DialogTemplate
{
    int nId = 0;
    QString strCaption;
    QSize sizeUnits;
    QString strFontFace;
    int nFontPoints = 0;
    QStringList styles;
    QStringList exStyles;
    std::vector<ControlTemplate> controls;

    bool HasStyle(const char* pszStyle) const { return styles.contains(QLatin1String(pszStyle)); }
    bool HasExStyle(const char* pszStyle) const { return exStyles.contains(QLatin1String(pszStyle)); }
};

inline constexpr int kMainDialogId = 102;
inline constexpr int kDetailDialogId = 130;

// The template with that id from the program's resources. The data is built
// into the program, so a template that is missing or malformed is a build
// fault and ends the program with a message saying which.
const DialogTemplate& LoadDialogTemplate(int nId);
