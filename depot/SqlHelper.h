// One database connection of Qt's SQL module with its connection parameters.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <tr1/memory>

class SqlHelper : public QObject
{
    Q_OBJECT
public:
    explicit SqlHelper(QObject* parent = nullptr);
    ~SqlHelper() override;

    // The base version opens nothing and succeeds.
    virtual bool initDatabase(QString fileName);
    virtual bool isOpen();

    // Registers a connection under connectionName and holds a handle on it.
    void addDatabase(QString driver, QString connectionName);
    bool open();
    // Closes the handle and removes the registered connection.
    void close();

    void setHostName(QString name);
    void setPort(int port);
    void setUserName(QString name);
    void setPassword(QString password);
    void setDatabaseName(QString name);

    std::tr1::shared_ptr<QSqlDatabase> database();

private:
    std::tr1::shared_ptr<QSqlDatabase> handle;
    QString hostName;
    int port = 0;
    QString userName;
    QString password;
    QString databaseName;
    QString connectionName;
};
