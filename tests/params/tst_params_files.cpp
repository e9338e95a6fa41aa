// The parameter file, the slave parameter report and the settings-backed
// parameters.
#include "SettingsParamsSerializer.h"
#include "SimpleParamsSerializer.h"
#include "SlaveParamsSerializer.h"
#include "tests/support_qt/temp_settings.h"

#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only when the file opened and every byte was written.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// PARAMS_TEST_DATA is defined outside this file and names the directory of the reference parameter
// file.
const QString kGolden = QStringLiteral(PARAMS_TEST_DATA "/device_params.txt");

// Saves as a user who may write the file but not its directory. Root writes
// into any directory, so as root the save runs in a child process that first
// becomes the unprivileged user 65534. The exit status: 0 saved, 1 not
// saved, 2 the child could not give up root.
int saveAsUnprivilegedUser(ParamsSerializer& params, const QString& path)
{
    // Without root the save runs in this process, where the directory's permissions already apply.
    if (::geteuid() != 0)
        return params.save(path) ? 0 : 1;
    // The child works on its own copy of the serializer, so only its exit status comes back to the
    // parent.
    const pid_t child = ::fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        // Supplementary groups are dropped first, and the group is changed before the user,
        // because once the user is no longer root neither call would be allowed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        ::_exit(params.save(path) ? 0 : 1);
    }
    int status = 0;
    // -1 covers a failed fork, a failed wait and a child killed by a signal. It matches none of
    // the three statuses, so a comparison with 0 fails.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace

class ParamsFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void goldenFileComesBackIdentical();
    void untidyFileIsWrittenTidy();
    void keyClasses_data();
    void keyClasses();
    void readingLines_data();
    void readingLines();
    void writingValues_data();
    void writingValues();
    void keysAreWrittenInCodeUnitOrder();
    void valuesKeptInCommaLocale();
    void unreadableFileGivesEmptyStore();
    void failedSaveIsReported_data();
    void failedSaveIsReported();
    void saveWhereOnlyTheFileIsWritable();
    void separatorInKeyOrValueFailsSave_data();
    void separatorInKeyOrValueFailsSave();
    void dottedKeys_data();
    void dottedKeys();

    void slaveReportLayout();
    void slaveReportOfOtherKeysIsEmpty();
    void slaveReadingKeepsKeysAndValues();

    void settingsGroupsAndDottedKeysDiffer();
    void settingsStayInTheirGroup();

private:
    QTemporaryDir* dir = nullptr;
};

void ParamsFilesTest::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    useTemporarySettings(*dir, "params_files_test");
}

void ParamsFilesTest::cleanup()
{
    // The default locale is reset here rather than in valuesKeptInCommaLocale, so it is restored
    // even when that test fails midway.
    QLocale::setDefault(QLocale::c());
    delete dir;
    dir = nullptr;
}

// Reading the reference file and saving it must give back the same bytes: nothing is lost,
// reordered or reformatted on the way through.
void ParamsFilesTest::goldenFileComesBackIdentical()
{
    SimpleParamsSerializer params(kGolden);
    // The value is stored as a plain decimal string.
    QCOMPARE(params.value("SlaveParams.defaults.Flags", "?"), QString("3735928559"));
    const QString copy = dir->filePath("copy.txt");
    QVERIFY(params.save(copy));
    QCOMPARE(fileBytes(copy), fileBytes(kGolden));
}

// The same parameters as written on Windows by hand: a byte order mark, CR
// LF, another order, keys without "Params.", lines that carry no parameter
// and values the device does not take.
void ParamsFilesTest::untidyFileIsWrittenTidy()
{
    QByteArray text = "\xEF\xBB\xBF";
    QList<QByteArray> lines = fileBytes(kGolden).split('\n');
    // split leaves an empty last element after the final line end, and lines with no text are
    // dropped too.
    lines.removeAll(QByteArray());
    std::reverse(lines.begin(), lines.end());
    for (QByteArray line : lines) {
        if (line.startsWith("Params.address"))
            line = "  address   =   192.168.0.21  ";
        text += line + "\r\n";
        if (line.startsWith("Params.show_dose"))
            text += "serial_no = 4711\r\njust a remark\r\nmode = 1 = 2\r\n = 5\r\n";
    }
    SimpleParamsSerializer params;
    params.readText(text);
    // serial_no is stored even though it is never written.
    QCOMPARE(params.value("Params.serial_no", "?"), QString("4711"));
    QCOMPARE(params.toText(), fileBytes(kGolden));
}

// A file line, the key and value it stores, and the line written for it
// (empty: none).
void ParamsFilesTest::keyClasses_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("written");

    // Scaled keys store the file value divided by 100 and write it multiplied back, so 66200 is
    // stored as "662".
    QTest::newRow("scaled") << QByteArray("SlaveParams.defaults.ppCs137 = 66200")
        << "SlaveParams.defaults.ppCs137" << "662" << QByteArray("SlaveParams.defaults.ppCs137 = 66200");
    // A decimal comma is read too, and the written value has no decimals.
    QTest::newRow("scaled decimal comma") << QByteArray("SlaveParams.actual.fwhmCs137 = 66200,0")
        << "SlaveParams.actual.fwhmCs137" << "662" << QByteArray("SlaveParams.actual.fwhmCs137 = 66200");
    // 670.0 is stored as 6.7 and written as 670.
    QTest::newRow("scaled decimal point") << QByteArray("SlaveParams.defaults.fwhmCs137 = 670.0")
        << "SlaveParams.defaults.fwhmCs137" << "6.7" << QByteArray("SlaveParams.defaults.fwhmCs137 = 670");
    // The scaled keys are matched without regard to case.
    QTest::newRow("scaled other case") << QByteArray("slaveparams.DEFAULTS.PPCS137 = 100")
        << "slaveparams.DEFAULTS.PPCS137" << "1" << QByteArray("slaveparams.DEFAULTS.PPCS137 = 100");
    // 1e42 is beyond single precision, yet it is stored as 1e+40 and written back as 1e+42.
    QTest::newRow("scaled beyond single precision") << QByteArray("SlaveParams.actual.ppCs137 = 1e42")
        << "SlaveParams.actual.ppCs137" << "1e+40" << QByteArray("SlaveParams.actual.ppCs137 = 1e+42");
    // Hexadecimal keys store the decimal value and write lower-case hexadecimal.
    QTest::newRow("hexadecimal") << QByteArray("SlaveParams.defaults.Flags = 0x1F")
        << "SlaveParams.defaults.Flags" << "31" << QByteArray("SlaveParams.defaults.Flags = 0x1f");
    QTest::newRow("hexadecimal 32 bits") << QByteArray("Params.dpdata0 = 0XFFFFFFFF")
        << "Params.dpdata0" << "4294967295" << QByteArray("Params.dpdata0 = 0xffffffff");
    // A value that needs more than 32 bits becomes 0, and so do bad digits in the row below.
    QTest::newRow("hexadecimal over 32 bits") << QByteArray("SlaveParams.actual.Oscillator = 0x100000000")
        << "SlaveParams.actual.Oscillator" << "0" << QByteArray("SlaveParams.actual.Oscillator = 0x0");
    QTest::newRow("hexadecimal bad digits") << QByteArray("Params.bt_gps_uuid = 0xZZ")
        << "Params.bt_gps_uuid" << "0" << QByteArray("Params.bt_gps_uuid = 0x0");
    // A decimal value in a hexadecimal key is accepted and written back as hexadecimal.
    QTest::newRow("hexadecimal in decimal") << QByteArray("Params.supress_stab = 31")
        << "Params.supress_stab" << "31" << QByteArray("Params.supress_stab = 0x1f");
    QTest::newRow("error mask") << QByteArray("Params.error_mask = 0x10")
        << "Params.error_mask" << "16" << QByteArray("Params.error_mask = 0x10");
    // The passphrase keeps its inner and outer blanks. Plain values, as in "plain blanks", have
    // their blanks trimmed and collapsed.
    QTest::newRow("passphrase") << QByteArray("Params.manual_mode_passphrase =  two words ")
        << "Params.manual_mode_passphrase" << " two words "
        << QByteArray("Params.manual_mode_passphrase =  two words ");
    // The prefix "Params." is added to a key that lacks it, and the passphrase's commas and points
    // stay as written.
    QTest::newRow("passphrase with separators") << QByteArray("manual_mode_passphrase = a,b.c")
        << "Params.manual_mode_passphrase" << "a,b.c" << QByteArray("Params.manual_mode_passphrase = a,b.c");
    // serial_no is stored but never written, whether or not it carries the prefix.
    QTest::newRow("never written") << QByteArray("serial_no = 4711") << "Params.serial_no" << "4711" << QByteArray();
    QTest::newRow("never written other case") << QByteArray("Params.MODEL.pl-41 = 1")
        << "Params.MODEL.pl-41" << "1" << QByteArray();
    // A key that merely contains the words of a never-written one is still written.
    QTest::newRow("never written without Params") << QByteArray("Kortavel serial number = 5")
        << "Params.Kortavel serial number" << "5" << QByteArray("Params.Kortavel serial number = 5");
    // An empty key becomes "Params." and is not written.
    QTest::newRow("empty key") << QByteArray(" = 5") << "Params." << "5" << QByteArray();
    // Hexadecimal handling depends on the whole key: "Params.Flags" is plain, so "0x1F" stays
    // text.
    QTest::newRow("plain named like a hexadecimal key") << QByteArray("Flags = 0x1F")
        << "Params.Flags" << "0x1F" << QByteArray("Params.Flags = 0x1F");
    QTest::newRow("plain version") << QByteArray("firmware = 2.14.1")
        << "Params.firmware" << "2.14.1" << QByteArray("Params.firmware = 2.14.1");
    QTest::newRow("plain with comma") << QByteArray("Params.ratio = 1,5")
        << "Params.ratio" << "1,5" << QByteArray("Params.ratio = 1,5");
    QTest::newRow("plain blanks") << QByteArray("  gps   port =  a \t  b  ")
        << "Params.gps port" << "a b" << QByteArray("Params.gps port = a b");
    QTest::newRow("plain empty") << QByteArray("Params.name =") << "Params.name" << "" << QByteArray("Params.name = ");
    // A number sign starts no comment. It is part of the key.
    QTest::newRow("number sign is no comment") << QByteArray("# x = 1") << "Params.# x" << "1"
        << QByteArray("Params.# x = 1");
    // As this row shows, "myparams_x" is stored without the "Params." prefix.
    QTest::newRow("lower-case params keeps its key") << QByteArray("myparams_x = 3")
        << "myparams_x" << "3" << QByteArray("myparams_x = 3");
}

void ParamsFilesTest::keyClasses()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QByteArray, written);

    SimpleParamsSerializer params;
    // The line end is appended so each row is read as one whole line.
    params.readText(line + '\n');
    QCOMPARE(params.value(key, "<absent>"), stored);
    // An empty expected line means the key must produce no text at all.
    QCOMPARE(params.toText(), written.isEmpty() ? QByteArray() : written + '\n');

    // What was written reads back to the same value.
    if (!written.isEmpty()) {
        SimpleParamsSerializer again;
        again.readText(params.toText());
        QCOMPARE(again.value(key, "<absent>"), stored);
    }
}

// Whole file texts and what one key holds after reading them.
void ParamsFilesTest::readingLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    // A line without exactly one separator is skipped, even when its key would be empty.
    QTest::newRow("no separator") << QByteArray("Params.a 1\n") << "Params.a 1" << "<absent>";
    QTest::newRow("two separators") << QByteArray("Params.a = 1 = 2\n") << "Params.a" << "<absent>";
    QTest::newRow("two separators, no key") << QByteArray("==\n") << "Params." << "<absent>";
    // "a" becomes "Params.a", so both lines set the same key and the later one wins.
    QTest::newRow("later line wins") << QByteArray("a = 1\nParams.a = 2\n") << "Params.a" << "2";
    QTest::newRow("CR LF") << QByteArray("a = 1\r\nb = 2\r\n") << "Params.b" << "2";
    // The CR is dropped while the passphrase's trailing blank is kept.
    QTest::newRow("CR LF after passphrase") << QByteArray("manual_mode_passphrase = pw \r\n")
        << "Params.manual_mode_passphrase" << "pw ";
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" "a = 1\n") << "Params.a" << "1";
    QTest::newRow("no line end at the end") << QByteArray("a = 1\nb = 2") << "Params.b" << "2";
    QTest::newRow("UTF-8") << QByteArray("name = Gr\xC3\xBC\xC3\x9F" "e\n") << "Params.name" << u8"Grüße";
    // An empty file stores nothing, not even the empty key "Params.".
    QTest::newRow("empty file") << QByteArray() << "Params." << "<absent>";
}

void ParamsFilesTest::readingLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, stored);

    SimpleParamsSerializer params;
    params.readText(text);
    QCOMPARE(params.value(key, "<absent>"), stored);
}

// Values the editor sets, and the one line written for them.
void ParamsFilesTest::writingValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("written");

    // Each line break in a value or key becomes a blank, so the text written is always one line.
    QTest::newRow("line break in a value") << "Params.name" << "a\nParams.serial_no = 1"
        << QByteArray("Params.name = a Params.serial_no = 1\n");
    // CR and LF each become a blank, which gives the two blanks.
    QTest::newRow("CR LF in the passphrase") << "Params.manual_mode_passphrase" << "pw\r\nParams.x = 1"
        << QByteArray("Params.manual_mode_passphrase = pw  Params.x = 1\n");
    QTest::newRow("line break in a key") << "Params.a\nParams.b" << "1" << QByteArray("Params.a Params.b = 1\n");
    // A hexadecimal key written with a non-number or a value over 32 bits gets 0x0.
    QTest::newRow("hexadecimal not a number") << "Params.show_dose" << "abc" << QByteArray("Params.show_dose = 0x0\n");
    QTest::newRow("hexadecimal over 32 bits") << "Params.show_dose" << "4294967296"
        << QByteArray("Params.show_dose = 0x0\n");
    QTest::newRow("scaled not a number") << "SlaveParams.actual.ppCs137" << "abc"
        << QByteArray("SlaveParams.actual.ppCs137 = 0\n");
    // 6.62 times 100 is written as 662.
    QTest::newRow("scaled from a spin box") << "SlaveParams.defaults.ppCs137" << "6.62"
        << QByteArray("SlaveParams.defaults.ppCs137 = 662\n");
    QTest::newRow("error mask from a spin box") << "Params.error_mask" << "255"
        << QByteArray("Params.error_mask = 0xff\n");
}

void ParamsFilesTest::writingValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, written);

    SimpleParamsSerializer params;
    params.setValue(key, value);
    QCOMPARE(params.toText(), written);
    // No second parameter comes in through the value.
    SimpleParamsSerializer again;
    again.readText(written);
    // At most one key may come back, which shows the value could not slip in a line of its own.
    QVERIFY(again.sortedKeys().size() <= 1);
}

void ParamsFilesTest::keysAreWrittenInCodeUnitOrder()
{
    SimpleParamsSerializer params;
    params.setGroupValue({"SlaveParams", "defaults"}, "LLDiscr", "12");
    params.setValue("Params.alpha", "1");
    params.setValue("Params.Zeta", "2");
    // Keys are sorted by code unit, not alphabetically: "Z" is 0x5A and "a" is 0x61, so
    // "Params.Zeta" comes before "Params.alpha".
    QCOMPARE(params.toText(), QByteArray("Params.Zeta = 2\nParams.alpha = 1\nSlaveParams.defaults.LLDiscr = 12\n"));
}

// Addresses and version texts are not numbers: a decimal-comma locale must
// not turn their points into commas on the way through.
void ParamsFilesTest::valuesKeptInCommaLocale()
{
    // A locale whose decimal separator is a comma, so any number formatting would show up in the
    // values.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(QLocale().decimalPoint(), QString(","));

    SimpleParamsSerializer params(kGolden);
    // The address, the comma value and the scaled value are kept exactly as stored text, and the
    // file is written back unchanged.
    QCOMPARE(params.value("Params.address", "?"), QString("192.168.0.21"));
    QCOMPARE(params.value("Params.threshold", "?"), QString("0,25"));
    QCOMPARE(params.value("SlaveParams.actual.fwhmCs137", "?"), QString("45.125"));
    QCOMPARE(params.toText(), fileBytes(kGolden));
}

void ParamsFilesTest::unreadableFileGivesEmptyStore()
{
    // Both a missing file and a path that is a directory give an empty store without failing, and
    // so does an empty path below.
    for (const QString& path : {dir->filePath("missing.txt"), dir->path()}) {
        const auto params = SimpleParamsSerializer::create(path);
        QVERIFY(params->sortedKeys().isEmpty());
        QCOMPARE(params->value("Params.a", "default"), QString("default"));
        QVERIFY(SlaveParamsSerializer::create(path)->sortedKeys().isEmpty());
    }
    QVERIFY(SimpleParamsSerializer::create(QString())->sortedKeys().isEmpty());
}

void ParamsFilesTest::failedSaveIsReported_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("missing directory") << "missing/params.txt";
    QTest::newRow("a directory") << "sub";
}

void ParamsFilesTest::failedSaveIsReported()
{
    QFETCH(QString, relativePath);
    QVERIFY(QDir(dir->path()).mkdir("sub"));
    const QString path = dir->filePath(relativePath);

    SimpleParamsSerializer params;
    params.setValue("Params.a", "1");
    // Both serializers report the failure for a missing directory and for a path that is itself a
    // directory.
    QVERIFY(!params.save(path));
    SlaveParamsSerializer report;
    report.setValue("SlaveParams.defaults.nch", "1024");
    QVERIFY(!report.save(path));
    // isFile rather than exists: for "sub" the directory is still there, but no file may have
    // appeared at the path.
    QVERIFY(!QFileInfo(path).isFile());
}

// A file the user may write in a directory the user may not write (where no
// new file can be made beside it) is still saved.
void ParamsFilesTest::saveWhereOnlyTheFileIsWritable()
{
    using P = QFileDevice;
    const auto readable = P::ReadOwner | P::ExeOwner | P::ReadGroup | P::ExeGroup | P::ReadOther | P::ExeOther;
    // Others keep search permission on the temporary directory, so an unprivileged user can still
    // reach the file.
    QVERIFY(QFile::setPermissions(dir->path(), readable | P::WriteOwner));
    QVERIFY(QDir(dir->path()).mkdir("locked"));
    const QString path = dir->filePath("locked/params.txt");
    QVERIFY(writeBytes(path, "Params.a = 1\n"));
    // The file is writable by everyone, so the save runs as a user who may write only the file.
    QVERIFY(QFile::setPermissions(path, P::ReadOwner | P::WriteOwner | P::ReadGroup | P::WriteGroup
                                            | P::ReadOther | P::WriteOther));
    // From here on, no new file can be created beside the existing one.
    QVERIFY(QFile::setPermissions(dir->filePath("locked"), readable));
    // Owner write permission is given back on every way out of the test, so the temporary
    // directory can be removed.
    const auto unlock = qScopeGuard([&] { QFile::setPermissions(dir->filePath("locked"), readable | P::WriteOwner); });

    SimpleParamsSerializer params;
    params.setValue("Params.a", "2");
    // 0 means the child, or this process when not root, saved successfully.
    QCOMPARE(saveAsUnprivilegedUser(params, path), 0);
    QCOMPARE(fileBytes(path), QByteArray("Params.a = 2\n"));
}

// A line with a second "=" is skipped when read: a save that would write one
// fails, names the key (never the value: it may be the passphrase) and
// leaves the file as it was.
void ParamsFilesTest::separatorInKeyOrValueFailsSave_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("passphrase") << "Params.manual_mode_passphrase" << "open=sesame";
    QTest::newRow("plain value") << "Params.name" << "k=v";
    QTest::newRow("key") << "Params.a=b" << "42";
}

void ParamsFilesTest::separatorInKeyOrValueFailsSave()
{
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QString path = dir->filePath("params.txt");
    QVERIFY(writeBytes(path, "Params.a = 1\n"));
    SimpleParamsSerializer params;
    // A valid key is set first, so the refusal must come from the bad key or value and not from an
    // empty store.
    params.setValue("Params.first", "1");
    params.setValue(key, value);
    QVERIFY(!params.save(path));
    QVERIFY2(params.errorString().contains(key), qPrintable(params.errorString()));
    QVERIFY(!params.errorString().contains(value));
    // The save is refused as a whole: the old file is not even partly overwritten.
    QCOMPARE(fileBytes(path), QByteArray("Params.a = 1\n"));
}

void ParamsFilesTest::dottedKeys_data()
{
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("dotted");

    QTest::newRow("two groups") << QStringList{"SlaveParams", "defaults"} << "Flags" << "SlaveParams.defaults.Flags";
    // Empty group names are left out of the dotted key.
    QTest::newRow("empty groups left out") << QStringList{"", "Params", ""} << "serial_no" << "Params.serial_no";
    QTest::newRow("no groups") << QStringList() << "a" << "a";
}

void ParamsFilesTest::dottedKeys()
{
    QFETCH(QStringList, groups);
    QFETCH(QString, key);
    QFETCH(QString, dotted);

    // dottedKey joins the non-empty groups and the key with points. setGroupValue and groupValue
    // on the file store go through the same dotted key.
    QCOMPARE(dottedKey(groups, key), dotted);
    SimpleParamsSerializer params;
    params.setGroupValue(groups, key, "v");
    QCOMPARE(params.value(dotted, "?"), QString("v"));
    QCOMPARE(params.groupValue(groups, key, "?"), QString("v"));
}

void ParamsFilesTest::slaveReportLayout()
{
    SlaveParamsSerializer report;
    const QStringList names = {"Flags", "Oscillator", "LLDiscr", "PotHV", "OffsetADC0", "GainADC0", "nch",
                               "ppCs137", "fwhmCs137", "calOffsetADC0", "calGainADC0"};
    // Each defaults key gets its index as a value, so every line of the report shows which key it
    // came from.
    for (int i = 0; i < names.size(); ++i)
        report.setGroupValue({"SlaveParams", "defaults"}, names[i], QString::number(i));
    report.setValue("SlaveParams.actual.Flags", "99");
    report.setValue("slaveparams.defaults.nch", "98");
    // The actual key, the lower-case defaults key and the Params key must be left out of the
    // report.
    report.setValue("Params.serial_no", "97");

    const QString path = dir->filePath("slave.txt");
    QVERIFY(report.save(path));
    // Lines follow the code unit order of the keys, not of the labels: PotHV sorts before
    // calGainADC0, so "HV potentiometer" precedes "Calib. GainADC0". Each label and its padding
    // fill 20 characters, for example "Flags:" plus 14 blanks. The values are written as stored,
    // without scaling.
    QCOMPARE(fileBytes(path), QByteArray(
        "Flags:              0\n"
        "GainADC0:           5\n"
        "LL Discriminator:   2\n"
        "OffsetADC0:         4\n"
        "Oscillator:         1\n"
        "HV potentiometer:   3\n"
        "Calib. GainADC0:    10\n"
        "Calib.OffsetADC0:   9\n"
        "FWHM:               8\n"
        "Number of channels: 6\n"
        "Peak Pos. 662 keV:  7\n"));
}

void ParamsFilesTest::slaveReportOfOtherKeysIsEmpty()
{
    SlaveParamsSerializer report;
    report.setValue("SlaveParams.actual.nch", "1024");
    const QString path = dir->filePath("slave.txt");
    // A store with no defaults key still saves, and it writes an empty file.
    QVERIFY(report.save(path));
    QCOMPARE(fileBytes(path), QByteArray());
}

void ParamsFilesTest::slaveReadingKeepsKeysAndValues()
{
    const QString path = dir->filePath("plain.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF" "serial_no = 12\r\nSlaveParams.defaults.Flags = 0x1F\r\nSlaveParams.defaults.ppCs137 =  66200 \r\n"
               "a = b = c\r\n");
    file.close();

    // The report reader keeps keys and values as they are in the file, with no prefix added and no
    // hexadecimal or scaled conversion. It drops the byte order mark, the CR, the blanks around
    // values and any line with two separators.
    SlaveParamsSerializer report(path);
    QCOMPARE(report.sortedKeys(), QStringList({"SlaveParams.defaults.Flags", "SlaveParams.defaults.ppCs137",
                                               "serial_no"}));
    QCOMPARE(report.value("SlaveParams.defaults.Flags", "?"), QString("0x1F"));
    QCOMPARE(report.value("SlaveParams.defaults.ppCs137", "?"), QString("66200"));
    // Only the defaults keys appear in the report text.
    QCOMPARE(report.toText(), QByteArray("Flags:              0x1F\nPeak Pos. 662 keV:  66200\n"));
}

void ParamsFilesTest::settingsGroupsAndDottedKeysDiffer()
{
    {
        SettingsParamsSerializer params("Device");
        // setGroupValue nests settings groups while setValue stores the dotted key as one name, so
        // the two calls below fill separate entries.
        params.setGroupValue({"SlaveParams", "defaults"}, "Flags", "31");
        params.setValue("SlaveParams.defaults.Flags", "0x1F");
        QCOMPARE(params.groupValue({"SlaveParams", "defaults"}, "Flags", "?"), QString("31"));
        QCOMPARE(params.value("SlaveParams.defaults.Flags", "?"), QString("0x1F"));
        QCOMPARE(params.value("missing", "default"), QString("default"));
        // Saving a settings-backed store needs no path.
        QVERIFY(params.save(QString()));
    }
    // Written to the store once the serializer is gone.
    QSettings settings;
    // The settings object is read only after the serializer has been destroyed.
    QCOMPARE(settings.value("Device/SlaveParams/defaults/Flags").toString(), QString("31"));
    QCOMPARE(settings.value("Device/SlaveParams.defaults.Flags").toString(), QString("0x1F"));
}

void ParamsFilesTest::settingsStayInTheirGroup()
{
    {
        SettingsParamsSerializer params("Device");
        params.setGroupValue({"", "Params", ""}, "a", "1");
        // Empty group names are dropped, so both group lists name the same single group "Params".
        QCOMPARE(params.groupValue({"Params", "", ""}, "a", "?"), QString("1"));
        params.setValue("b", "2");
    }
    QSettings settings;
    QCOMPARE(settings.value("Device/Params/a").toString(), QString("1"));
    // A key set without groups lies directly under the title group.
    QCOMPARE(settings.value("Device/b").toString(), QString("2"));
}

QTEST_GUILESS_MAIN(ParamsFilesTest)
#include "tst_params_files.moc"
