// Finds a named child widget of a window under test. A missing child stops
// the test run at once with its name, rather than failing later on a null
// pointer somewhere in the test.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

template <typename T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}
