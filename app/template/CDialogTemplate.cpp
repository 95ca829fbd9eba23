/*
 * Reads the dialog templates from a JSON resource and hands them out by id. The first lookup
 * parses the whole resource into a map that later lookups share. An absent resource, malformed
 * JSON, an unknown control kind or an unknown id ends the program through qFatal, while absent
 * fields quietly take default values.
 */
#include "CDialogTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <map>

namespace {

const char* const kTemplatesResource = ":/pairwick/dialogs.json";

ControlKind KindFromName(const QString& strKind)
{
    static const std::map<QString, ControlKind> kinds = {
        {QStringLiteral("pushbutton"), ControlKind::PushButton},
        {QStringLiteral("defpushbutton"), ControlKind::DefaultPushButton},
        {QStringLiteral("static"), ControlKind::Static},
        {QStringLiteral("edit"), ControlKind::Edit},
        {QStringLiteral("listbox"), ControlKind::ListBox},
        {QStringLiteral("listview"), ControlKind::ListView},
        {QStringLiteral("autocheckbox"), ControlKind::AutoCheckBox},
        {QStringLiteral("combobox"), ControlKind::ComboBox},
    };
    const auto it = kinds.find(strKind);
    // qFatal does not return, so the iterator is valid when it is dereferenced below.
    if (it == kinds.end())
        qFatal("Dialog templates: unknown control kind '%s'", qPrintable(strKind));
    return it->second;
}

QStringList ToStringList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

QPoint ToPoint(const QJsonValue& value)
{
    const QJsonArray pair = value.toArray();
    // QJsonArray::at gives an undefined value past the end and toInt turns that into 0, so an
    // absent or short pair reads as zeros.
    return {pair.at(0).toInt(), pair.at(1).toInt()};
}

QSize ToSize(const QJsonValue& value)
{
    const QJsonArray pair = value.toArray();
    return {pair.at(0).toInt(), pair.at(1).toInt()};
}

ControlTemplate ReadControl(const QJsonObject& object)
{
    ControlTemplate control;
    // A control without an id gets -1; BuildDialog then neither names it nor adds it to the
    // controls found by id.
    control.nId = object.value(QStringLiteral("id")).toInt(-1);
    control.kind = KindFromName(object.value(QStringLiteral("kind")).toString());
    control.strText = object.value(QStringLiteral("text")).toString();
    // Position and size stay in dialog units here; BuildDialog converts them to pixels once the
    // dialog's font is set.
    control.rcUnits = QRect(ToPoint(object.value(QStringLiteral("at"))), ToSize(object.value(QStringLiteral("size"))));
    control.styles = ToStringList(object.value(QStringLiteral("styles")));
    control.anchors = ToStringList(object.value(QStringLiteral("anchor")));
    return control;
}

DialogTemplate ReadDialog(const QJsonObject& object)
{
    DialogTemplate dialog;
    dialog.nId = object.value(QStringLiteral("id")).toInt();
    dialog.strCaption = object.value(QStringLiteral("caption")).toString();
    dialog.sizeUnits = ToSize(object.value(QStringLiteral("size")));
    const QJsonObject font = object.value(QStringLiteral("font")).toObject();
    dialog.strFontFace = font.value(QStringLiteral("face")).toString();
    dialog.nFontPoints = font.value(QStringLiteral("points")).toInt();
    dialog.styles = ToStringList(object.value(QStringLiteral("styles")));
    dialog.exStyles = ToStringList(object.value(QStringLiteral("exStyles")));
    for (const QJsonValue& control : object.value(QStringLiteral("controls")).toArray())
        dialog.controls.push_back(ReadControl(control.toObject()));
    return dialog;
}

std::map<int, DialogTemplate> ReadAllTemplates()
{
    QFile file(QString::fromLatin1(kTemplatesResource));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Dialog templates: %s is not in the program's resources", kTemplatesResource);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // fromJson returns a null document when parsing fails, and error then holds the reason and the
    // offset.
    if (document.isNull())
        qFatal("Dialog templates: %s at offset %d", qPrintable(error.errorString()), error.offset);

    std::map<int, DialogTemplate> templates;
    for (const QJsonValue& value : document.object().value(QStringLiteral("dialogs")).toArray()) {
        DialogTemplate dialog = ReadDialog(value.toObject());
        const int nId = dialog.nId;
        // emplace does not overwrite: if two dialogs carry the same id, the first in the resource
        // is kept.
        templates.emplace(nId, std::move(dialog));
    }
    return templates;
}

} // namespace

const DialogTemplate& LoadDialogTemplate(int nId)
{
    // Initialised once, on the first call, and never changed afterwards, so the references
    // returned stay valid until the program's statics are destroyed.
    static const std::map<int, DialogTemplate> templates = ReadAllTemplates();
    const auto it = templates.find(nId);
    if (it == templates.end())
        qFatal("Dialog templates: no template %d", nId);
    return it->second;
}
