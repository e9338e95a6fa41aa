/*
 * Holds one registered Qt SQL connection through a shared handle and keeps its parameters.
 * addDatabase registers the connection and replaces the handle, and close releases the handle
 * before removing the registration. Setters store their value but forward it only when a handle
 * exists, and addDatabase reapplies none of them, so they must follow it.
 */
#include "SqlHelper.h"

// The starting handle wraps a default, unregistered QSqlDatabase.
SqlHelper::SqlHelper(QObject* parent) : QObject(parent), handle(new QSqlDatabase)
{
}

SqlHelper::~SqlHelper()
{
    close();
}

bool SqlHelper::initDatabase(QString)
{
    return true;
}

bool SqlHelper::isOpen()
{
    const std::tr1::shared_ptr<QSqlDatabase> db = handle;  // kept alive for the call
    return db && db->isOpen();
}

void SqlHelper::addDatabase(QString driver, QString name)
{
    connectionName = name;
    handle.reset(new QSqlDatabase(QSqlDatabase::addDatabase(driver, name)));
}

bool SqlHelper::open()
{
    return handle && handle->open();
}

void SqlHelper::close()
{
    if (handle) {
        handle->close();
        // The handle goes first, because Qt's removeDatabase expects no live QSqlDatabase for that
        // connection. After this, database() returns null.
        handle.reset();
    }
    // A placeholder that never registered a connection has nothing to remove.
    if (!connectionName.isEmpty() && QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
}

void SqlHelper::setHostName(QString name)
{
    hostName = name;
    if (handle)
        handle->setHostName(name);
}

void SqlHelper::setPort(int value)
{
    port = value;
    if (handle)
        handle->setPort(value);
}

void SqlHelper::setUserName(QString name)
{
    userName = name;
    if (handle)
        handle->setUserName(name);
}

void SqlHelper::setPassword(QString value)
{
    password = value;
    if (handle)
        handle->setPassword(value);
}

void SqlHelper::setDatabaseName(QString name)
{
    databaseName = name;
    if (handle)
        handle->setDatabaseName(name);
}

std::tr1::shared_ptr<QSqlDatabase> SqlHelper::database()
{
    return handle;
}
