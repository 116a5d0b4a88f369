#pragma once
// Numbered controls ("btnAbteilung3", "panUser17") are found by composing their name and
// looking it up on the form, ignoring letter case. A name that matches nothing yields
// nullptr, and callers skip it silently.

#include <QString>
#include <QWidget>

inline QWidget *FindControl(QWidget *form, const QString &name)
{
    if (!form)
        return nullptr;
    const auto children = form->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

template <typename T>
T *FindControl(QWidget *form, const QString &name)
{
    return qobject_cast<T *>(FindControl(form, name));
}
