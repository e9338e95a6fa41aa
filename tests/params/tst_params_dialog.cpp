// The parameter dialog offscreen: its buttons, loading and saving through
// the file dialogs (a failed save included), and the window and tree state
// it keeps in a temporary settings store.
#include "ParamsDialog.h"
#include "SimpleParamsSerializer.h"
#include "tests/support_qt/modal_watcher.h"
#include "tests/support_qt/temp_settings.h"
#include "tests/support_qt/widget_child.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Answers the file dialog that the dialog opens: notes the directory and the
// file it proposed, then picks the answer (an empty answer cancels).
class FileDialogAnswerer : public QObject
{
public:
    // Polls every 20 ms for a visible QFileDialog as the active modal widget and ignores every
    // other tick. The button click that opens the file dialog returns only once that dialog has
    // closed, so the answer has to come from this timer firing inside the dialog's own event loop.
    // The answerer must therefore exist before the click.
    explicit FileDialogAnswerer(const QString& answer) : answer(answer)
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Everything the dialog proposed is read before it is answered, so tests can check the
            // offered directory, file, caption and filters afterwards.
            proposedDirectory = dialog->directory().absolutePath();
            proposedFiles = dialog->selectedFiles();
            caption = dialog->windowTitle();
            filters = dialog->nameFilters();
            // Counts each dialog answered. One answerer can serve several clicks, as in
            // cancelledFileDialogChangesNothing, where it reaches 2.
            ++opened;
            // An empty answer is the cancel case: the dialog is rejected with nothing selected.
            if (this->answer.isEmpty()) {
                dialog->reject();
                return;
            }
            // selectFile leaves the name field alone while it has the focus.
            dialog->selectFile(this->answer);
            // When no line edit of that name exists, selectFile alone supplies the chosen name.
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(this->answer);
            // The cast reaches accept through QDialog's public interface. The call is virtual, so
            // the file dialog's own accept still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        timer.start();
    }

    // The path to choose. Empty means cancel.
    QString answer;
    QString proposedDirectory;
    QStringList proposedFiles;
    QString caption;
    QStringList filters;
    // Number of file dialogs this answerer has closed.
    int opened = 0;

private:
    // Owned by the answerer, so polling stops when the answerer goes out of scope.
    QTimer timer;
};

// Finds a button of the box by its shown text, or returns null. Callers click the result at once,
// so the text must be one the flags show.
QPushButton* buttonNamed(ParamsDialog& dialog, const QString& text)
{
    for (QAbstractButton* button : child<QDialogButtonBox>(&dialog, "button_box")->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

// A file that cannot be opened yields a marker rather than empty bytes, so a comparison cannot
// mistake a missing file for an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QVERIFY here only leaves this helper. The failure is recorded, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A device's parameters as a caller would describe them.
void describe(ParamsDialog& dialog)
{
    // Editors get dotted keys from their node path, for example "SlaveParams.defaults.ppCs137".
    // That spin box has 2 decimals while the file holds the value times 100, so a file value of
    // 66250 reads as 662.5.
    dialog.appendNode("Params", true)
        .addSpinBox("Serial", "serial_no", 1, 0, 1000000, 0)
        .addLineEdit("Passphrase", "manual_mode_passphrase", "", QString())
        .addLineEdit("Firmware", "firmware", "1.0", QString())
        .addSpinBox("Error mask", "error_mask", 0, 0, 1 << 30, 0)
        .addCheckBox("Show dose", "show_dose", false, -1)
        .endNode()
        .appendNode("SlaveParams", false)
        .appendNode("defaults", true)
        .addSpinBox("Peak Pos. 662 keV", "ppCs137", 600.0, 0.0, 1024.0, 2)
        .addSpinBox("Flags", "Flags", 0, 0, 65535, 0)
        .endNode()
        .endNode();
}

}  // namespace

// Each test runs with a fresh temporary directory that holds both the settings store and the
// working directory, so no dialog state or file carries over from one test to the next.
class ParamsDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void buttons_data();
    void buttons();
    void proposedFile_data();
    void proposedFile();
    void loadFillsTheTree();
    void serializerByExtension_data();
    void serializerByExtension();
    void cancelledFileDialogChangesNothing();
    void saveWritesEnabledEditors();
    void failedSaveShowsError_data();
    void failedSaveShowsError();
    void firstShowSizesForTwentyRows();
    void stateIsKeptPerTitle();
    void closeHidesAndKeepsGeometry();
    void valueChangedIsForwarded();
    void typedValues_data();
    void typedValues();

private:
    // Created in init and deleted in cleanup, which removes every file a test wrote.
    QTemporaryDir* dir = nullptr;
    // The working directory before init changed it, restored in cleanup.
    QString oldCwd;
};

// The settings are redirected before they are cleared, so the clear empties only the temporary
// store. The working directory is the temporary one because the dialog offers the current path
// when no directory is remembered, and proposedFile checks that it does.
void ParamsDialogTest::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    useTemporarySettings(*dir, "params_dialog_test");
    QSettings().clear();
    oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
}

// The old working directory comes back before the temporary one is removed, so the process never
// stays inside a deleted directory.
void ParamsDialogTest::cleanup()
{
    QDir::setCurrent(oldCwd);
    delete dir;
    dir = nullptr;
}

void ParamsDialogTest::buttons_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("none") << 0 << QStringList{"OK", "Cancel"};
    // With value 3 the box shows Load and Save next to OK and Cancel.
    QTest::newRow("save and load") << 3 << QStringList{"Cancel", "OK", "Load", "Save"};
    // Value 7 keeps Load and Save but drops Cancel.
    QTest::newRow("no cancel") << 7 << QStringList{"OK", "Load", "Save"};
}

// Both lists are sorted, so the check does not depend on the order the box lays its buttons out
// in.
void ParamsDialogTest::buttons()
{
    QFETCH(int, flags);
    QFETCH(QStringList, texts);

    ParamsDialog dialog("Device", QString(), flags);
    QStringList shown;
    for (QAbstractButton* button : child<QDialogButtonBox>(&dialog, "button_box")->buttons())
        shown.append(button->text());
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
    // The window title is always "Params". The title argument becomes the group box title instead.
    QCOMPARE(dialog.windowTitle(), QString("Params"));
    QCOMPARE(child<QGroupBox>(&dialog, "group_box")->title(), QString("Device"));
}

// The proposed name is the caller's (or the title) but always a file in the
// directory offered.
void ParamsDialogTest::proposedFile_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("proposed");

    QTest::newRow("title") << "Device params" << "" << "Device params";
    QTest::newRow("file name") << "Device" << "kv18.txt" << "kv18.txt";
    // Each slash becomes an underscore, so a climbing or absolute name turns into one plain name
    // inside the offered directory.
    QTest::newRow("climbing name") << "Device" << "../../etc/passwd" << ".._.._etc_passwd";
    QTest::newRow("absolute name") << "Device" << "/tmp/x.txt" << "_tmp_x.txt";
    // A name that is exactly ".." is replaced whole, unlike the dots inside ".._.._etc_passwd"
    // above.
    QTest::newRow("parent directory") << "Device" << ".." << "__";
    QTest::newRow("title with slash") << "Unit 1/2" << "" << "Unit 1_2";
}

void ParamsDialogTest::proposedFile()
{
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    QFETCH(QString, proposed);

    ParamsDialog dialog(title, fileName, ParamsDialog::SaveButton | ParamsDialog::LoadButton);
    // The empty answer cancels both dialogs, so nothing is loaded or saved and only the proposals
    // are checked.
    FileDialogAnswerer answerer{QString()};
    buttonNamed(dialog, "Load")->click();
    QCOMPARE(answerer.opened, 1);
    QCOMPARE(answerer.caption, QString("Choose a file to load the parameters"));
    QCOMPARE(answerer.proposedDirectory, QDir::currentPath());
    // selectedFiles reports the proposal as an absolute path in the offered directory.
    QCOMPARE(answerer.proposedFiles, QStringList(QDir::current().filePath(proposed)));
    QCOMPARE(answerer.filters.first(), QString("Kortavel parameters (*.txt)"));

    // The last directory chosen is offered next time.
    QVERIFY(QDir().mkdir("sub"));
    // A remembered directory takes the place of the current path, while the proposed name stays
    // the same.
    QSettings().setValue("LastSaveLoadDir", QDir::current().filePath("sub"));
    buttonNamed(dialog, "Save")->click();
    QCOMPARE(answerer.caption, QString("Choose a file to store the parameters"));
    QCOMPARE(answerer.proposedFiles, QStringList(QDir::current().filePath("sub/" + proposed)));
}

// The file mixes the forms a loader must accept: a byte order mark, CR LF line ends, hexadecimal
// values, a scaled value and a key inside a nested node.
void ParamsDialogTest::loadFillsTheTree()
{
    const QString path = dir->filePath("device.txt");
    writeFile(path, "\xEF\xBB\xBF" "serial_no = 4711\r\nmanual_mode_passphrase = open sesame\r\nfirmware = 2.14.1\r\n"
                    "error_mask = 0x1f\r\nshow_dose = 0x1\r\nSlaveParams.defaults.ppCs137 = 66250\r\n"
                    "SlaveParams.defaults.Flags = 0xff\r\n");

    QStringList messages;
    // The message handler must be a capture-less lambda to convert to a function pointer, so it
    // reaches the test's list through this static pointer.
    static QStringList* log = nullptr;
    log = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { log->append(text); });

    ParamsDialog dialog("Device", QString(), ParamsDialog::LoadButton);
    describe(dialog);
    FileDialogAnswerer answerer(path);
    buttonNamed(dialog, "Load")->click();
    // The previous handler is put back before any check, so a failing check still logs normally.
    qInstallMessageHandler(previous);

    QCOMPARE(dialog.value("Serial", "", 0), QVariant(4711));
    QCOMPARE(dialog.value("Passphrase", "", ""), QVariant("open sesame"));
    QCOMPARE(dialog.value("Firmware", "", ""), QVariant("2.14.1"));
    // 0x1f in the file is 31 in the spin box.
    QCOMPARE(dialog.value("Error mask", "", 0), QVariant(31));
    // The check box value comes back as the unsigned value 1.
    QCOMPARE(dialog.value("Show dose", "", false), QVariant(1u));
    // The stored 66250 divided by 100 gives 662.5.
    QCOMPARE(dialog.value("Peak Pos. 662 keV", "defaults", 0.0f), QVariant(662.5));
    QCOMPARE(dialog.value("Flags", "SlaveParams", 0), QVariant(255));
    // Loading remembers the directory of the chosen file, not the file itself.
    QCOMPARE(QSettings().value("LastSaveLoadDir").toString(), dir->path());
    // No message logged during the load may contain the passphrase.
    for (const QString& message : messages)
        QVERIFY2(!message.contains("sesame"), qPrintable(message));
}

// The built-in ".txt" serializer replaced by one that marks the tree, to see
// which one a file name picks: the look-up is case-sensitive and a name
// without "." falls back to the plain text serializer.
void ParamsDialogTest::serializerByExtension_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("loaded");

    // Only a name ending exactly in "txt" picks the registered serializer, and its preset 99 wins
    // over the 7 in the file.
    QTest::newRow("txt") << "a.txt" << 99;
    // An upper-case extension does not match, so the plain text serializer reads the 7.
    QTest::newRow("TXT") << "a.TXT" << 7;
    QTest::newRow("no extension") << "params" << 7;
}

void ParamsDialogTest::serializerByExtension()
{
    QFETCH(QString, fileName);
    QFETCH(int, loaded);

    const QString path = dir->filePath(fileName);
    writeFile(path, "count = 7\n");
    ParamsDialog dialog("Device", QString(), ParamsDialog::LoadButton);
    // Without a key argument the caption is the key, so this editor answers to "Params.count", the
    // key the preset below fills.
    dialog.appendNode("Params", true).addSpinBox("count", 1, 0, 100, 0);
    dialog.registerSerializer(
        [](const QString&) {
            // The factory ignores the path it is given and returns a store preset with 99. A load
            // through it therefore yields 99 whatever the file holds.
            auto marked = SimpleParamsSerializer::create(QString());
            marked->setValue("Params.count", "99");
            return std::tr1::shared_ptr<ParamsSerializer>(marked);
        },
        "Marked", "txt", 3);
    FileDialogAnswerer answerer(path);
    buttonNamed(dialog, "Load")->click();
    QCOMPARE(answerer.opened, 1);
    QCOMPARE(dialog.value("count", "", 0), QVariant(loaded));
}

void ParamsDialogTest::cancelledFileDialogChangesNothing()
{
    ParamsDialog dialog("Device", QString(), ParamsDialog::SaveButton | ParamsDialog::LoadButton);
    dialog.addSpinBox("count", 5, 0, 100, 0);
    FileDialogAnswerer answerer{QString()};
    buttonNamed(dialog, "Load")->click();
    buttonNamed(dialog, "Save")->click();
    // Both file dialogs did open. Cancelling them leaves the value, the remembered directory and
    // the working directory as they were.
    QCOMPARE(answerer.opened, 2);
    QCOMPARE(dialog.value("count", "", 0), QVariant(5));
    QVERIFY(!QSettings().contains("LastSaveLoadDir"));
    QCOMPARE(QDir::current().entryList(QDir::Files | QDir::NoDotAndDotDot).filter(".txt"), QStringList());
}

void ParamsDialogTest::saveWritesEnabledEditors()
{
    ParamsDialog dialog("Device", QString(), ParamsDialog::SaveButton);
    describe(dialog);
    // Two more editors are appended to the "Params" node. The expected text below holds neither of
    // them, nor serial_no, which keyClasses shows the file never writes.
    dialog.appendNode("Params", true).addSpinBox("Revision", "cpu_revision", 3, 0, 9, 0).addSpinBox("dpdata0", 17, 0, 99, 0);
    dialog.disableLast();
    // The tree is changed by dotted key, the way an edit would change it, before the save reads it
    // back.
    dialog.tree()->changeValue("Params.serial_no", 4711);
    dialog.tree()->changeValue("Params.error_mask", 16);
    dialog.tree()->changeValue("SlaveParams.defaults.ppCs137", 662.5);

    const QString path = dir->filePath("out.txt");
    FileDialogAnswerer answerer(path);
    buttonNamed(dialog, "Save")->click();
    QCOMPARE(answerer.opened, 1);
    // Keys come out sorted. The error mask 16 is written as 0x10, the 662.5 as 66250, and the
    // empty passphrase with nothing after the separator.
    QCOMPARE(fileBytes(path), QByteArray("Params.error_mask = 0x10\n"
                                         "Params.firmware = 1.0\n"
                                         "Params.manual_mode_passphrase = \n"
                                         "Params.show_dose = 0x0\n"
                                         "SlaveParams.defaults.Flags = 0x0\n"
                                         "SlaveParams.defaults.ppCs137 = 66250\n"));
    // Saving remembers the directory of the written file, just as loading does.
    QCOMPARE(QSettings().value("LastSaveLoadDir").toString(), dir->path());
}

// The file chosen, the passphrase typed, and what the error box must name.
void ParamsDialogTest::failedSaveShowsError_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QString>("named");

    // A directory that is not there (removed since it was chosen).
    QTest::newRow("missing directory") << "gone/params.txt" << "" << "params.txt";
    // A second "=" in the passphrase could not be read back, so the save must refuse it and name
    // the key.
    QTest::newRow("value the file cannot hold") << "params.txt" << "a=b" << "Params.manual_mode_passphrase";
}

void ParamsDialogTest::failedSaveShowsError()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, passphrase);
    QFETCH(QString, named);

    ParamsDialog dialog("Device", QString(), ParamsDialog::SaveButton);
    dialog.addSpinBox("count", 5, 0, 100, 0);
    dialog.appendNode("Params", true).addLineEdit("manual_mode_passphrase", passphrase, QString());
    const QString path = dir->filePath(relativePath);

    // Records the title and text of each modal box shown while it exists.
    ModalWatcher boxes;
    FileDialogAnswerer answerer(path);
    // The click is deferred to the event loop that QTRY_COMPARE runs, so the test is already
    // waiting when the modal error box appears.
    QTimer::singleShot(0, &dialog, [&] { buttonNamed(dialog, "Save")->click(); });
    QTRY_COMPARE(boxes.titles, QStringList("Error"));
    QVERIFY2(boxes.texts.first().contains(named), qPrintable(boxes.texts.first()));
    // The box names the key but must never show the passphrase itself.
    if (!passphrase.isEmpty())
        QVERIFY(!boxes.texts.first().contains(passphrase));
    // A failed save leaves no file behind.
    QVERIFY(!QFile::exists(path));
}

void ParamsDialogTest::firstShowSizesForTwentyRows()
{
    ParamsDialog dialog("Device", QString(), 0);
    dialog.addSpinBox("count", 5, 0, 100, 0);
    // The size before the first show comes from the dialog alone, without the tree's row height.
    QCOMPARE(dialog.size(), QSize(421, 300));

    // The form's 300 pixels leave the tree fewer than 20 rows: the dialog
    // grows by what is missing.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ParamsTree* tree = dialog.tree();
    QVERIFY(tree->rowHeight() > 0);
    QVERIFY(dialog.height() > 300);
    // After growing, the tree shows exactly 20 rows, no more.
    QTRY_COMPARE(tree->viewport()->height(), 20 * tree->rowHeight());
    // Growing for height does not make the dialog narrower.
    QVERIFY(dialog.width() >= 421);
}

void ParamsDialogTest::stateIsKeptPerTitle()
{
    QSize keptSize;
    const QPoint keptPos(40, 50);
    {
        ParamsDialog dialog("Device", QString(), 0);
        describe(dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A first show leaves the dialog where the platform puts it, so the
        // position restored below cannot be there by chance.
        QVERIFY(dialog.pos() != keptPos);
        dialog.resize(500, 200);
        dialog.move(keptPos);
        QTRY_COMPARE(dialog.pos(), keptPos);
        dialog.tree()->topLevelItem(2)->setExpanded(true);   // SlaveParams
        dialog.tree()->topLevelItem(2)->child(0)->setExpanded(false);  // SlaveParams.defaults
        // The scroll range must exist first, or the value 1 below would be clamped to 0.
        QTRY_VERIFY(dialog.tree()->verticalScrollBar()->maximum() > 0);
        dialog.tree()->verticalScrollBar()->setValue(1);
        keptSize = dialog.size();
        dialog.hide();
    }

    // Once the dialog is hidden and destroyed, its state lies in a settings group named after the
    // title given to the dialog.
    QSettings settings;
    settings.beginGroup("Device");
    QCOMPARE(settings.value("size").toSize(), keptSize);
    QCOMPARE(settings.value("pos").toPoint(), keptPos);
    QCOMPARE(settings.value("scrollbar position").toInt(), 1);
    // Three node states are stored, and the third is the collapsed "SlaveParams.defaults".
    QCOMPARE(settings.beginReadArray("nodes"), 3);
    settings.setArrayIndex(2);
    QCOMPARE(settings.value("node name").toString(), QString("SlaveParams.defaults"));
    QCOMPARE(settings.value("node expand").toInt(), 0);
    settings.endArray();
    settings.endGroup();

    // A new dialog with the same title gets back the size, position, scroll value and expansion of
    // the one before.
    ParamsDialog same("Device", QString(), 0);
    describe(same);
    same.show();
    QVERIFY(QTest::qWaitForWindowExposed(&same));
    QCOMPARE(same.size(), keptSize);
    QTRY_COMPARE(same.pos(), keptPos);
    QCOMPARE(same.tree()->verticalScrollBar()->value(), 1);
    QVERIFY(same.tree()->topLevelItem(1)->isExpanded());
    QVERIFY(same.tree()->topLevelItem(2)->isExpanded());
    QVERIFY(!same.tree()->topLevelItem(2)->child(0)->isExpanded());

    // A different title finds no stored state and starts from the defaults.
    ParamsDialog other("Other device", QString(), 0);
    describe(other);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QVERIFY(other.size() != keptSize);
    QVERIFY(other.pos() != keptPos);
    QVERIFY(!other.tree()->topLevelItem(2)->isExpanded());
    QCOMPARE(other.tree()->verticalScrollBar()->value(), 0);
}

void ParamsDialogTest::closeHidesAndKeepsGeometry()
{
    ParamsDialog dialog("Device", QString(), 0);
    dialog.addSpinBox("count", 5, 0, 100, 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.resize(450, 380);
    // Rejected is also where the result starts: an accepted result shows
    // that closing leaves it alone.
    dialog.setResult(QDialog::Accepted);
    QSignalSpy finished(&dialog, &QDialog::finished);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // close() succeeds, yet the dialog is only hidden. It neither finishes nor rejects, and it
    // still writes its size under its title.
    QVERIFY(dialog.close());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(finished.count(), 0);
    QCOMPARE(rejected.count(), 0);
    QCOMPARE(QSettings().value("Device/size").toSize(), QSize(450, 380));
}

void ParamsDialogTest::valueChangedIsForwarded()
{
    ParamsDialog dialog("Device", QString(), 0);
    describe(dialog);
    QSignalSpy spy(&dialog, &ParamsDialog::valueChanged);
    // The editor's object name is its dotted key. A change typed into the editor and a change
    // through changeValue both emit valueChanged with that key and the new value.
    child<QSpinBox>(&dialog, "Params.serial_no")->setValue(12);
    dialog.changeValue("SlaveParams.defaults.Flags", 3);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toString(), QString("Params.serial_no"));
    QCOMPARE(spy[0][1], QVariant(12));
    QCOMPARE(spy[1][0].toString(), QString("SlaveParams.defaults.Flags"));
}

// What the typed read-back gives for a caption the tree lacks: the default
// in its own kind, small integers as int.
void ParamsDialogTest::typedValues_data()
{
    QTest::addColumn<QVariant>("found");
    QTest::addColumn<int>("type");

    // A dialog without editors, so every read-back falls through to its default.
    ParamsDialog dialog("Device", QString(), 0);
    QTest::newRow("text") << dialog.value("x", "", QString("a")) << int(QMetaType::QString);
    // A string literal comes back as a QString.
    QTest::newRow("literal") << dialog.value("x", "", "a") << int(QMetaType::QString);
    QTest::newRow("bool") << dialog.value("x", "", true) << int(QMetaType::Bool);
    QTest::newRow("float") << dialog.value("x", "", 1.5f) << int(QMetaType::Float);
    // 8-bit and 16-bit integers widen to int, while unsigned and 64-bit values keep their own
    // kind.
    QTest::newRow("u8") << dialog.value("x", "", quint8(1)) << int(QMetaType::Int);
    QTest::newRow("int") << dialog.value("x", "", 1) << int(QMetaType::Int);
    QTest::newRow("unsigned") << dialog.value("x", "", 1u) << int(QMetaType::UInt);
    QTest::newRow("u16") << dialog.value("x", "", quint16(1)) << int(QMetaType::Int);
    QTest::newRow("i64") << dialog.value("x", "", qint64(1)) << int(QMetaType::LongLong);
}

void ParamsDialogTest::typedValues()
{
    QFETCH(QVariant, found);
    QFETCH(int, type);
    // typeId() is compared, so two values that are equal but of different kinds still fail.
    QCOMPARE(found.typeId(), type);
}

QTEST_MAIN(ParamsDialogTest)
#include "tst_params_dialog.moc"
