// Points the user-scope QSettings of a test at a temporary directory, under
// the test's own application name, so that a test neither reads nor
// overwrites the settings of the user who runs it, and tests running in
// parallel do not share one file.
#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

inline void useTemporarySettings(const QTemporaryDir& dir, const char* application)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("SondrexTest"));
    QCoreApplication::setApplicationName(QString::fromLatin1(application));
}
