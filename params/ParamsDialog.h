// A modal dialog around a ParamsTree: the caller describes the parameters
// through the chaining builders, shows the dialog and reads the values back.
// "Save" and "Load" write the parameters to a file and read them from one
// through a serializer chosen by the file's extension. The dialog keeps its
// position, size, scroll position and expanded nodes in the settings store,
// per dialog title, and the last directory used.
#pragma once

#include "ParamsTree.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <tr1/memory>

class ParamsSerializer;
class Ui_ParamsDialog;

// Makes the serializer for a file name (an empty one for an empty name).
using SerializerFactory = std::function<std::tr1::shared_ptr<ParamsSerializer>(const QString&)>;

struct SerializerEntry
{
    SerializerFactory factory;
    QString description;  // shown for the extension in the file dialogs
    int mode = 0;         // 1: offered when saving, 2: offered when loading
};

class ParamsDialog : public QDialog
{
    Q_OBJECT
public:
    enum Buttons { SaveButton = 1, LoadButton = 2, NoCancelButton = 4 };

    // buttons combines Buttons. The file dialogs propose defaultFileName, or
    // the title when it is empty; the title also names the settings group.
    ParamsDialog(const QString& title, const QString& defaultFileName, int buttons, QWidget* parent = nullptr);
    ~ParamsDialog() override;

    // Adds the serializer for an extension (without the dot), or replaces it.
    void registerSerializer(SerializerFactory factory, const QString& description,
                            const QString& extension, int mode);
    // The window title; the settings group stays the one of the title given
    // to the constructor.
    void setCaption(const QString& title);
    ParamsTree* tree() const;

    // The tree's value by caption (ParamsTree::value) with a typed default.
    QVariant value(const QString& name, const QString& parentName, const QString& defaultValue) const;
    // A text default as a text: without it a string literal would pick the
    // bool overload.
    QVariant value(const QString& name, const QString& parentName, const char* defaultValue) const;
    QVariant value(const QString& name, const QString& parentName, bool defaultValue) const;
    QVariant value(const QString& name, const QString& parentName, float defaultValue) const;
    QVariant value(const QString& name, const QString& parentName, quint8 defaultValue) const;
    QVariant value(const QString& name, const QString& parentName, int defaultValue) const;
    QVariant value(const QString& name, const QString& parentName, unsigned int defaultValue) const;
    QVariant value(const QString& name, const QString& parentName, quint16 defaultValue) const;
    QVariant value(const QString& name, const QString& parentName, qint64 defaultValue) const;

    // The tree's builders (ParamsTree), returning the dialog.
    ParamsDialog& appendNode(const QString& caption, const QString& key, bool expanded);
    ParamsDialog& appendNode(const QString& key, bool expanded);
    ParamsDialog& endNode();
    ParamsDialog& enterLast(bool expanded);
    ParamsDialog& disableLast();
    ParamsDialog& addSpinBox(const QString& caption, const QString& key, const QVariant& value,
                             const QVariant& minimum, const QVariant& maximum, int decimals);
    ParamsDialog& addSpinBox(const QString& key, const QVariant& value, const QVariant& minimum,
                             const QVariant& maximum, int decimals);
    ParamsDialog& addLineEdit(const QString& caption, const QString& key, const QString& text,
                              const QValidator* validator);
    ParamsDialog& addLineEdit(const QString& caption, const QString& key, const QString& text,
                              const QString& inputMask);
    ParamsDialog& addLineEdit(const QString& key, const QString& text, const QValidator* validator);
    ParamsDialog& addLineEdit(const QString& key, const QString& text, const QString& inputMask);
    ParamsDialog& addLineEdit(const QString& key, const QString& text, const char* inputMask);
    ParamsDialog& addCheckBox(const QString& caption, const QString& key, bool ticked, int group);
    ParamsDialog& addCheckBox(const QString& key, bool ticked, int group);
    ParamsDialog& addComboBox(const QString& caption, const QString& key, unsigned int currentIndex,
                              const QStringList& items);
    ParamsDialog& addComboBox(const QString& key, unsigned int currentIndex, const QStringList& items);

signals:
    // Every change the tree reports.
    void valueChanged(QString what, QVariant value);

public slots:
    void changeValue(QString what, QVariant value);

private slots:
    // Asks for a file and stores the tree into it; a failed write is
    // reported in an "Error" box.
    void saveValues();
    // Asks for a file and loads the tree from it.
    void loadValues();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString typeList(int modeBit) const;
    QString proposedPath() const;
    // The file the user picks in the platform file dialog (empty when
    // cancelled); its directory is offered next time.
    QString chooseFile(bool forSaving);
    std::tr1::shared_ptr<ParamsSerializer> serializerFor(const QString& path, const QString& fileName) const;
    QString settingsGroup() const;

    QHash<QString, SerializerEntry> registry;
    Ui_ParamsDialog* ui;
    QString defaultFileName;
};
