/*
 * Builds a dialog around the generated form's ParamsTree and forwards typed reads, chained
 * builders and value changes to that tree. Save and Load go through chooseFile, which asks the
 * platform file dialog and remembers the chosen directory. serializerFor then picks a serializer
 * from the registry by the path's extension, falling back to SimpleParamsSerializer. showEvent and
 * hideEvent restore and store geometry, scroll position and node expansion in QSettings, under the
 * group box title that the constructor sets once. hideEvent runs on every hide, including a close,
 * since closeEvent only accepts.
 */
#include "ParamsDialog.h"

#include "SimpleParamsSerializer.h"
#include "format.h"
#include "ui_ParamsDialog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>

namespace {

// The QSettings key, outside any group, that holds the directory of the last file picked in either
// file dialog; proposedPath reads it and chooseFile writes it.
const QString kLastDirKey = QStringLiteral("LastSaveLoadDir");

// The directory part of a chosen path, without the trailing "/".
QString directoryOf(const QString& path)
{
    // For "/home/u/a.txt" lastIndexOf gives 7, and left(7) yields "/home/u".
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

// The text after the last "." (the whole path when it holds none).
QString extensionOf(const QString& path)
{
    // Only the last dot counts: for "p.v2.txt" it sits at 4, so mid(5) gives "txt", which is what
    // the registry keys are compared against.
    return path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
}

// The proposed name comes from the caller (often a dialog title): it must
// name a file in the directory offered, not a path that climbs out of it.
QString plainFileName(QString name)
{
    // Both separators are replaced whatever the platform, so "Filter/Gain" becomes "Filter_Gain"
    // and stays inside the offered directory.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // A name made only of dots, such as "." or "..", would name the directory itself or its
    // parent, so it becomes as many underscores ("..", "__"); an empty name stays empty.
    if (!name.isEmpty() && name.count(QLatin1Char('.')) == name.size())
        name.fill(QLatin1Char('_'));
    return name;
}

}  // namespace

ParamsDialog::ParamsDialog(const QString& title, const QString& defaultFileName, int buttons, QWidget* parent)
    : QDialog(parent), ui(new Ui_ParamsDialog),
      defaultFileName(defaultFileName.isEmpty() ? title : defaultFileName)
{
    // setupUi must run first, because every later step reaches the tree, group box and button box
    // through ui.
    ui->setupUi(this);
    // This title is also the QSettings group used by showEvent and hideEvent, so two dialogs with
    // the same title share one remembered geometry and node state.
    ui->group_box->setTitle(title);

    // Mode 3 sets both bits, so the text format is offered when saving and when loading; a later
    // registerSerializer for "txt" replaces it.
    registerSerializer(&SimpleParamsSerializer::create, QStringLiteral("Kortavel parameters"),
                       QStringLiteral("txt"), 3);

    if (buttons & SaveButton) {
        // ApplyRole buttons emit clicked without accepting or rejecting, so Save and Load run
        // their slot and leave the dialog open.
        QPushButton* save = ui->button_box->addButton(tr("Save"), QDialogButtonBox::ApplyRole);
        connect(save, &QPushButton::clicked, this, &ParamsDialog::saveValues);
    }
    if (buttons & LoadButton) {
        QPushButton* load = ui->button_box->addButton(tr("Load"), QDialogButtonBox::ApplyRole);
        connect(load, &QPushButton::clicked, this, &ParamsDialog::loadValues);
    }
    if (buttons & NoCancelButton) {
        // removeButton hands the button back without deleting it.
        QPushButton* cancel = ui->button_box->button(QDialogButtonBox::Cancel);
        ui->button_box->removeButton(cancel);
        delete cancel;
    }

    // Signal to signal: every change the tree reports is re-emitted as the dialog's valueChanged
    // with the same arguments.
    connect(ui->tree, &ParamsTree::valueChanged, this, &ParamsDialog::valueChanged);
}

ParamsDialog::~ParamsDialog()
{
    // Only the generated form struct is freed here; the widgets it points to are children of the
    // dialog and go with it.
    delete ui;
}

void ParamsDialog::registerSerializer(SerializerFactory factory, const QString& description,
                                      const QString& extension, int mode)
{
    // QHash::insert replaces an entry with the same key, so each extension has one serializer;
    // keys are matched exactly, case included, against extensionOf's result.
    registry.insert(extension, SerializerEntry{std::move(factory), description, mode});
}

void ParamsDialog::setCaption(const QString& title)
{
    setWindowTitle(title);
}

ParamsTree* ParamsDialog::tree() const
{
    return ui->tree;
}

QString ParamsDialog::settingsGroup() const
{
    // Read back from the widget rather than kept in a field, so setCaption's window title never
    // changes the settings group.
    return ui->group_box->title();
}

// ---- typed read-back ----

QVariant ParamsDialog::value(const QString& name, const QString& parentName, const QString& defaultValue) const
{
    // The default is wrapped in a QVariant of its own type and handed to ParamsTree::value.
    return ui->tree->value(name, parentName, QVariant(defaultValue));
}

QVariant ParamsDialog::value(const QString& name, const QString& parentName, const char* defaultValue) const
{
    return value(name, parentName, QString::fromUtf8(defaultValue));
}

QVariant ParamsDialog::value(const QString& name, const QString& parentName, bool defaultValue) const
{
    return ui->tree->value(name, parentName, QVariant(defaultValue));
}

QVariant ParamsDialog::value(const QString& name, const QString& parentName, float defaultValue) const
{
    return ui->tree->value(name, parentName, QVariant(defaultValue));
}

QVariant ParamsDialog::value(const QString& name, const QString& parentName, quint8 defaultValue) const
{
    // Widened explicitly to int, so the default QVariant holds an int.
    return ui->tree->value(name, parentName, QVariant(int(defaultValue)));
}

QVariant ParamsDialog::value(const QString& name, const QString& parentName, int defaultValue) const
{
    return ui->tree->value(name, parentName, QVariant(defaultValue));
}

QVariant ParamsDialog::value(const QString& name, const QString& parentName, unsigned int defaultValue) const
{
    return ui->tree->value(name, parentName, QVariant(defaultValue));
}

QVariant ParamsDialog::value(const QString& name, const QString& parentName, quint16 defaultValue) const
{
    // As for quint8, the default is held as an int.
    return ui->tree->value(name, parentName, QVariant(int(defaultValue)));
}

QVariant ParamsDialog::value(const QString& name, const QString& parentName, qint64 defaultValue) const
{
    // The cast names the qlonglong QVariant constructor for the 64-bit default.
    return ui->tree->value(name, parentName, QVariant(static_cast<qlonglong>(defaultValue)));
}

// ---- builders, handed on to the tree ----

ParamsDialog& ParamsDialog::appendNode(const QString& caption, const QString& key, bool expanded)
{
    // Each builder forwards to the tree and returns the dialog, so calls can be chained in the
    // order the tree expects.
    ui->tree->appendNode(caption, key, expanded);
    return *this;
}

ParamsDialog& ParamsDialog::appendNode(const QString& key, bool expanded)
{
    ui->tree->appendNode(key, expanded);
    return *this;
}

ParamsDialog& ParamsDialog::endNode()
{
    ui->tree->endNode();
    return *this;
}

ParamsDialog& ParamsDialog::enterLast(bool expanded)
{
    ui->tree->enterLast(expanded);
    return *this;
}

ParamsDialog& ParamsDialog::disableLast()
{
    ui->tree->disableLast();
    return *this;
}

ParamsDialog& ParamsDialog::addSpinBox(const QString& caption, const QString& key, const QVariant& value,
                                       const QVariant& minimum, const QVariant& maximum, int decimals)
{
    ui->tree->addSpinBox(caption, key, value, minimum, maximum, decimals);
    return *this;
}

ParamsDialog& ParamsDialog::addSpinBox(const QString& key, const QVariant& value, const QVariant& minimum,
                                       const QVariant& maximum, int decimals)
{
    ui->tree->addSpinBox(key, value, minimum, maximum, decimals);
    return *this;
}

ParamsDialog& ParamsDialog::addLineEdit(const QString& caption, const QString& key, const QString& text,
                                        const QValidator* validator)
{
    ui->tree->addLineEdit(caption, key, text, validator);
    return *this;
}

ParamsDialog& ParamsDialog::addLineEdit(const QString& caption, const QString& key, const QString& text,
                                        const QString& inputMask)
{
    ui->tree->addLineEdit(caption, key, text, inputMask);
    return *this;
}

ParamsDialog& ParamsDialog::addLineEdit(const QString& key, const QString& text, const QValidator* validator)
{
    ui->tree->addLineEdit(key, text, validator);
    return *this;
}

ParamsDialog& ParamsDialog::addLineEdit(const QString& key, const QString& text, const QString& inputMask)
{
    ui->tree->addLineEdit(key, text, inputMask);
    return *this;
}

ParamsDialog& ParamsDialog::addLineEdit(const QString& key, const QString& text, const char* inputMask)
{
    ui->tree->addLineEdit(key, text, inputMask);
    return *this;
}

ParamsDialog& ParamsDialog::addCheckBox(const QString& caption, const QString& key, bool ticked, int group)
{
    ui->tree->addCheckBox(caption, key, ticked, group);
    return *this;
}

ParamsDialog& ParamsDialog::addCheckBox(const QString& key, bool ticked, int group)
{
    ui->tree->addCheckBox(key, ticked, group);
    return *this;
}

ParamsDialog& ParamsDialog::addComboBox(const QString& caption, const QString& key, unsigned int currentIndex,
                                        const QStringList& items)
{
    ui->tree->addComboBox(caption, key, currentIndex, items);
    return *this;
}

ParamsDialog& ParamsDialog::addComboBox(const QString& key, unsigned int currentIndex, const QStringList& items)
{
    ui->tree->addComboBox(key, currentIndex, items);
    return *this;
}

void ParamsDialog::changeValue(QString what, QVariant value)
{
    ui->tree->changeValue(what, value);
}

// ---- files ----

QString ParamsDialog::typeList(int modeBit) const
{
    // Builds a file-dialog filter from every entry whose mode has modeBit set; with only the
    // default entry it is "Kortavel parameters (*.txt);;". QHash iteration order is unspecified,
    // so with several entries the filter order may vary.
    QString types;
    for (auto it = registry.cbegin(); it != registry.cend(); ++it) {
        if (it->mode & modeBit)
            types += it->description + QLatin1String(" (*.") + it.key() + QLatin1String(");;");
    }
    return types;
}

QString ParamsDialog::proposedPath() const
{
    // Before any file has been chosen, this falls back to the process's current directory.
    const QString directory = QSettings().value(kLastDirKey, QDir::currentPath()).toString();
    // With "/home/u" stored and the title "Filter/Gain", this gives "/home/u/Filter_Gain", with no
    // extension.
    return directory + QLatin1Char('/') + plainFileName(defaultFileName);
}

std::tr1::shared_ptr<ParamsSerializer> ParamsDialog::serializerFor(const QString& path,
                                                                   const QString& fileName) const
{
    // The extension comes from the chosen path; an unregistered extension, or none, gets the plain
    // text serializer.
    const auto entry = registry.constFind(extensionOf(path));
    if (entry != registry.cend())
        return entry->factory(fileName);
    return SimpleParamsSerializer::create(fileName);
}

QString ParamsDialog::chooseFile(bool forSaving)
{
    // Saving offers entries with mode bit 1 and loading offers those with bit 2; both start at the
    // same proposed path.
    const QString path = forSaving
        ? QFileDialog::getSaveFileName(this, tr("Choose a file to store the parameters"), proposedPath(), typeList(1))
        : QFileDialog::getOpenFileName(this, tr("Choose a file to load the parameters"), proposedPath(), typeList(2));
    // A cancelled dialog returns an empty path and leaves the remembered directory as it was.
    if (!path.isEmpty())
        QSettings().setValue(kLastDirKey, directoryOf(path));
    return path;
}

void ParamsDialog::loadValues()
{
    const QString path = chooseFile(false);
    if (path.isEmpty())
        return;
    // The factory is given the path itself, so the serializer is made for that file before the
    // tree reads its values from it.
    std::tr1::shared_ptr<ParamsSerializer> serializer = serializerFor(path, path);
    ui->tree->loadValues(serializer.get());
}

void ParamsDialog::saveValues()
{
    const QString path = chooseFile(true);
    if (path.isEmpty())
        return;
    // An empty name gives an empty serializer, which the tree fills before save writes it to the
    // chosen path.
    std::tr1::shared_ptr<ParamsSerializer> serializer = serializerFor(path, QString());
    ui->tree->saveValues(serializer.get());
    if (!serializer->save(path)) {
        QString text = tr("The parameters could not be saved to %1.").arg(QDir::toNativeSeparators(path));
        // The serializer's own error text is added on a second line only when it has one.
        if (!serializer->errorString().isEmpty())
            text += QLatin1Char('\n') + serializer->errorString();
        QMessageBox::critical(this, tr("Error"), text);
    }
}

// ---- remembered window and tree state ----

void ParamsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);

    // Grow until the tree shows all its columns and up to 20 rows.
    ParamsTree* tree = ui->tree;
    int columnsWidth = 0;
    for (int column = 0; column < tree->model()->columnCount(); ++column)
        columnsWidth += tree->columnWidth(column);
    // Columns of 150 and 200 in a 300 wide viewport add 50; when the columns already fit, the max
    // keeps the addition at 0.
    const int addWidth = std::max(0, columnsWidth - tree->viewport()->width());
    const int rows = std::min(defaultVisibleRows(tree->model()), 20);
    // With a row height of 20 and 12 rows wanted, 240 in a 200 high viewport adds 40; the row
    // count is capped at 20.
    const int addHeight = std::max(0, tree->rowHeight() * rows - tree->viewport()->height());
    const QSize defaultSize(width() + addWidth, height() + addHeight);

    QSettings settings;
    settings.beginGroup(settingsGroup());
    // A size stored by hideEvent wins over the computed default; the position changes only when
    // one was stored, so a first showing keeps Qt's placement.
    resize(settings.value(QStringLiteral("size"), defaultSize).toSize());
    if (settings.contains(QStringLiteral("pos")))
        move(settings.value(QStringLiteral("pos")).toPoint());

    QList<NodeState> states;
    // Reads the array hideEvent wrote; a dialog never hidden before gets a count of 0, and an
    // empty list goes to the tree.
    const int count = settings.beginReadArray(QStringLiteral("nodes"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        states.append({settings.value(QStringLiteral("node name")).toString(),
                       settings.value(QStringLiteral("node expand")).toInt()});
    }
    settings.endArray();
    tree->restoreNodeStates(states);

    // Set last, after the node states, since setValue clamps to the range that the restored
    // expansion gives.
    tree->verticalScrollBar()->setValue(settings.value(QStringLiteral("scrollbar position"), 0).toInt());
}

void ParamsDialog::hideEvent(QHideEvent* event)
{
    QList<NodeState> states;
    // Collected from the tree as the user left it, before anything is written.
    ui->tree->collectNodeStates(states);

    QSettings settings;
    settings.beginGroup(settingsGroup());
    // Written on every hide, whether by Ok, Cancel or closing the window, under the same group
    // that showEvent reads.
    settings.setValue(QStringLiteral("pos"), pos());
    settings.setValue(QStringLiteral("size"), size());
    settings.setValue(QStringLiteral("scrollbar position"), ui->tree->verticalScrollBar()->value());
    // The size written here is what beginReadArray returns in showEvent, so only these entries are
    // read back.
    settings.beginWriteArray(QStringLiteral("nodes"), static_cast<int>(states.size()));
    for (int i = 0; i < states.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("node name"), states[i].name);
        settings.setValue(QStringLiteral("node expand"), states[i].expanded);
    }
    settings.endArray();
    settings.endGroup();

    QDialog::hideEvent(event);
}

// Closing the window keeps the dialog's result as it was: the event is not
// handed to QDialog (which would reject), the window just hides, and
// hideEvent stores its geometry.
void ParamsDialog::closeEvent(QCloseEvent* event)
{
    event->accept();
}
