#pragma once

#include "CDialogTemplate.h"

#include <QString>
#include <QWidget>

#include <map>

class QDialog;

// The controls a dialog was built with, found by their template id.
class CDialogControls
{
public:
    void Add(int nId, QWidget* pControl) { m_byId[nId] = pControl; }

    template <typename T>
    T* Get(int nId) const
    {
        const auto it = m_byId.find(nId);
        return it == m_byId.end() ? nullptr : qobject_cast<T*>(it->second);
    }

private:
    std::map<int, QWidget*> m_byId;
};

// Name of a control with that template id, so it can be found by name too.
QString ControlObjectName(int nId);

// Gives the dialog the template's caption, font, window styles and fixed
// size, and creates its controls as children in template order (which is
// also their tab order).
CDialogControls BuildDialog(QDialog& dialog, const DialogTemplate& dialogTemplate);
