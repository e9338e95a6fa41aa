// The parameter tree: its typed editors, the cursor that builds it, loading
// and saving through a serializer, its change signal and node states.
#include "ParamsSerializer.h"
#include "ParamsTree.h"
#include "SimpleParamsSerializer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <functional>

using Build = std::function<void(ParamsTree&)>;
// Registers the builder function type with Qt's meta-type system so data-driven rows can carry it
// through QTest::addColumn and QFETCH; the Build columns below depend on this.
Q_DECLARE_METATYPE(Build)

namespace {

// Records how the tree addresses the serializer and answers from a hash of
// dotted keys.
class RecordingSerializer : public HashParamsSerializer
{
public:
    // Logs each ungrouped read as "value key" before answering from the hash, so a test can see
    // which lookup path the tree chose for each row.
    QString value(const QString& key, const QString& defaultValue) const override
    {
        calls.append("value " + key);
        return HashParamsSerializer::value(key, defaultValue);
    }
    // Grouped reads are logged with their groups joined by '|' but answered from the same hash
    // under the dotted key, so groups {Params, dose} with key len look up "Params.dose.len", the
    // key the test seeded with setValue.
    QString groupValue(const QStringList& groups, const QString& key, const QString& defaultValue) const override
    {
        calls.append("groupValue " + groups.join('|') + " " + key);
        return HashParamsSerializer::value(dottedKey(groups, key), defaultValue);
    }
    // Seeding goes through this override too, which is why loadByDepth clears calls after seeding
    // and before loading.
    void setValue(const QString& key, const QString& value) override
    {
        calls.append("setValue " + key + " " + value);
        HashParamsSerializer::setValue(key, value);
    }
    // Grouped writes are stored under the dotted key as well; saveByDepthOnlyEnabled expects the
    // groups "Params" and "" with key len to be readable back as "Params.len".
    void setGroupValue(const QStringList& groups, const QString& key, const QString& value) override
    {
        calls.append("setGroupValue " + groups.join('|') + " " + key + " " + value);
        HashParamsSerializer::setValue(dottedKey(groups, key), value);
    }
    // Reports success without writing anything, so no test here touches a file.
    bool save(const QString&) override { return true; }

    // Mutable because the const read overrides append to it.
    mutable QStringList calls;
};

// The tree as the dialog's form sets it up: two columns.
struct Tree : ParamsTree
{
    // Column 0 holds the caption text that value() searches and editors() reads back from row 1.
    Tree() { setHeaderLabels({"Params", "Value"}); }
    // Editors are found by object name, and the tests rely on each editor being named by its
    // dotted key; a name no editor has gives null.
    QWidget* editor(const QString& name) const { return findChild<QWidget*>(name); }
};

}  // namespace

// Each slot is one Qt Test case; a slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class ParamsTreeTest : public QObject
{
    Q_OBJECT
private slots:
    void freshTreeHoldsOnlyTheSizingRow();
    void cursorMoves();
    void enterLastOnEmptyTreeHidesRows();
    void editors_data();
    void editors();
    void editorNamesAreDottedKeys();
    void passphraseIsHidden();
    void checkBoxGroups();
    void valueByCaption_data();
    void valueByCaption();
    void loadByDepth();
    void loadKeepsWhatDoesNotFit();
    void fileValuesSurviveTheEditors_data();
    void fileValuesSurviveTheEditors();
    void saveByDepthOnlyEnabled();
    void spinBoxChangesAreReported();
    void changeValueReachesSpinBoxesOnly();
    void nodeStatesRoundTrip();
    void clearParamsStartsOver();
};

// A new tree already holds one hidden top-level row and reports a row height of 0; once a visible
// row exists, rowHeight() matches that row's drawn height, and that first real row is top-level
// row 1.
void ParamsTreeTest::freshTreeHoldsOnlyTheSizingRow()
{
    Tree tree;
    QCOMPARE(tree.topLevelItemCount(), 1);
    QVERIFY(tree.isRowHidden(0, QModelIndex()));
    QCOMPARE(tree.rowHeight(), 0);

    tree.addSpinBox("a", 1, 0, 10, 0);
    QVERIFY(tree.rowHeight() > 0);
    QCOMPARE(tree.rowHeight(), tree.visualItemRect(tree.topLevelItem(1)).height());
}

void ParamsTreeTest::cursorMoves()
{
    Tree tree;
    // endNode at the top level leaves the cursor at the top, so root1 becomes a top-level row
    // beside the sizing row, giving 2.
    tree.endNode().addSpinBox("root1", 1, 0, 9, 0);
    QCOMPARE(tree.topLevelItemCount(), 2);

    // Node keys, not captions, make the dotted name: caption A with key a, then b, give a.b.x. Two
    // endNode calls climb back to the top, so root2 makes the fourth top-level row after the
    // sizing row, root1 and A.
    tree.appendNode("A", "a", true).appendNode("b", false).addSpinBox("x", 1, 0, 9, 0).endNode().endNode();
    tree.addSpinBox("root2", 1, 0, 9, 0);
    QCOMPARE(tree.topLevelItemCount(), 4);
    QVERIFY(tree.editor("a.b.x"));
    // A was appended expanded and sits at row 2; its child b was appended collapsed.
    QVERIFY(tree.topLevelItem(2)->isExpanded());
    QVERIFY(!tree.topLevelItem(2)->child(0)->isExpanded());

    // Back into the node "A", collapsing it, and on into its last row "b".
    Tree again;
    again.appendNode("A", "a", true).appendNode("b", false).endNode().endNode();
    // enterLast(false) steps into the last top-level row A and collapses it; enterLast(true) steps
    // into A's last child b and expands it, so y lands under b as a.b.y.
    again.enterLast(false).enterLast(true).addSpinBox("y", 1, 0, 9, 0);
    QVERIFY(again.editor("a.b.y"));
    QVERIFY(!again.topLevelItem(1)->isExpanded());
    QVERIFY(again.topLevelItem(1)->child(0)->isExpanded());
}

// The hidden sizing row is the only row, so it takes the new rows.
void ParamsTreeTest::enterLastOnEmptyTreeHidesRows()
{
    Tree tree;
    // The new row becomes a child of the sizing row, so the top-level count stays 1.
    tree.enterLast(true).addSpinBox("a", 1, 0, 9, 0);
    QCOMPARE(tree.topLevelItemCount(), 1);
    QCOMPARE(tree.topLevelItem(0)->childCount(), 1);
}

// Each row gives a builder, the editor class it must create and what editorValue reports, e.g.
// 1.26 at 1 decimal shows 1.3, 50 in 0..10 shows 10, a check box reports unsigned 1 or 0, combo
// index 5 or -1 of three items shows 0, and mask "99" keeps "12" of "12ab".
void ParamsTreeTest::editors_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("double") << Build([](ParamsTree& t) { t.addSpinBox("Gain", "k", 1.25, 0.0, 10.0, 3); })
                            << QByteArray("QDoubleSpinBox") << QVariant(1.25);
    QTest::newRow("float") << Build([](ParamsTree& t) { t.addSpinBox("k", 2.5f, 0, 10, 1); })
                           << QByteArray("QDoubleSpinBox") << QVariant(2.5);
    QTest::newRow("decimals round") << Build([](ParamsTree& t) { t.addSpinBox("k", 1.26, 0, 10, 1); })
                                    << QByteArray("QDoubleSpinBox") << QVariant(1.3);
    // The type of the initial value picks the editor: an int with 3 decimals still makes a
    // QSpinBox, and the text "7" also gives a QSpinBox showing 7.
    QTest::newRow("int") << Build([](ParamsTree& t) { t.addSpinBox("k", 5, 0, 10, 3); })
                         << QByteArray("QSpinBox") << QVariant(5);
    QTest::newRow("text number") << Build([](ParamsTree& t) { t.addSpinBox("k", QString("7"), 0, 10, 2); })
                                 << QByteArray("QSpinBox") << QVariant(7);
    QTest::newRow("clamped") << Build([](ParamsTree& t) { t.addSpinBox("k", 50, 0, 10, 0); })
                             << QByteArray("QSpinBox") << QVariant(10);
    // A group of -1 keeps a check box out of any exclusive group, as checkBoxGroups shows.
    QTest::newRow("ticked") << Build([](ParamsTree& t) { t.addCheckBox("Caption", "k", true, -1); })
                            << QByteArray("QCheckBox") << QVariant(1u);
    QTest::newRow("unticked") << Build([](ParamsTree& t) { t.addCheckBox("k", false, -1); })
                              << QByteArray("QCheckBox") << QVariant(0u);
    QTest::newRow("combo") << Build([](ParamsTree& t) { t.addComboBox("k", 2, {"a", "b", "c"}); })
                           << QByteArray("QComboBox") << QVariant(2);
    QTest::newRow("combo past the end") << Build([](ParamsTree& t) { t.addComboBox("C", "k", 5, {"a", "b", "c"}); })
                                        << QByteArray("QComboBox") << QVariant(0);
    QTest::newRow("combo -1") << Build([](ParamsTree& t) { t.addComboBox("k", -1, {"a", "b", "c"}); })
                              << QByteArray("QComboBox") << QVariant(0);
    QTest::newRow("line edit") << Build([](ParamsTree& t) { t.addLineEdit("k", "abc", QString()); })
                               << QByteArray("QLineEdit") << QVariant("abc");
    QTest::newRow("input mask") << Build([](ParamsTree& t) { t.addLineEdit("k", "12ab", "99"); })
                                << QByteArray("QLineEdit") << QVariant("12");
    QTest::newRow("input mask text") << Build([](ParamsTree& t) { t.addLineEdit("C", "k", "1234", QString("HH")); })
                                     << QByteArray("QLineEdit") << QVariant("12");
    // Static so the validator outlives this function and stays valid for the capture-free lambda
    // that hands its address to the line edit when the row runs.
    static QIntValidator digits(0, 99);
    QTest::newRow("validator") << Build([](ParamsTree& t) { t.addLineEdit("k", "42", &digits); })
                               << QByteArray("QLineEdit") << QVariant("42");
}

// Builds one editor keyed k, then checks its class, its value, and that a lookup by the caption of
// row 1, the first row after the sizing row, finds the same value rather than the default.
void ParamsTreeTest::editors()
{
    QFETCH(Build, build);
    QFETCH(QByteArray, kind);
    QFETCH(QVariant, value);

    Tree tree;
    build(tree);
    QWidget* editor = tree.editor("k");
    QVERIFY(editor);
    QCOMPARE(QByteArray(editor->metaObject()->className()), kind);
    QCOMPARE(ParamsTree::editorValue(editor), value);
    const QString caption = tree.topLevelItem(1)->text(0);
    QCOMPARE(tree.value(caption, QString(), "default"), value);
}

// A node appended without a key, like Params, contributes its caption to the name, while a node
// with a key contributes the key (dose); a top-level editor is named by its key alone.
void ParamsTreeTest::editorNamesAreDottedKeys()
{
    Tree tree;
    tree.addSpinBox("Top", "top", 1, 0, 9, 0);
    tree.appendNode("Params", true).addSpinBox("Serial", "serial_no", 1, 0, 9, 0);
    tree.appendNode("Dose", "dose", true).addCheckBox("on", true, -1);

    QCOMPARE(tree.fullKey(tree.invisibleRootItem(), "top"), QString("top"));
    QVERIFY(tree.editor("top"));
    QVERIFY(tree.editor("Params.serial_no"));
    QVERIFY(tree.editor("Params.dose.on"));
}

// Only the line edit keyed manual_mode_passphrase gets password echo; the masking is visual, since
// a lookup by its caption still returns "secret".
void ParamsTreeTest::passphraseIsHidden()
{
    Tree tree;
    tree.appendNode("Params", true)
        .addLineEdit("Passphrase", "manual_mode_passphrase", "secret", QString())
        .addLineEdit("name", "device", QString());
    QCOMPARE(qobject_cast<QLineEdit*>(tree.editor("Params.manual_mode_passphrase"))->echoMode(),
             QLineEdit::Password);
    QCOMPARE(qobject_cast<QLineEdit*>(tree.editor("Params.name"))->echoMode(), QLineEdit::Normal);
    QCOMPARE(tree.value("Passphrase", QString(), QString()), QVariant("secret"));
}

// Boxes sharing group 3 are exclusive: clicking b unticks a. The ungrouped box is independent in
// both directions.
void ParamsTreeTest::checkBoxGroups()
{
    Tree tree;
    tree.addCheckBox("a", true, 3).addCheckBox("b", false, 3).addCheckBox("free", true, -1);
    auto* a = qobject_cast<QCheckBox*>(tree.editor("a"));
    auto* b = qobject_cast<QCheckBox*>(tree.editor("b"));
    auto* free = qobject_cast<QCheckBox*>(tree.editor("free"));
    b->click();
    QVERIFY(b->isChecked());
    QVERIFY(!a->isChecked());
    QVERIFY(free->isChecked());
    free->click();
    QVERIFY(!free->isChecked());
    QVERIFY(b->isChecked());
}

// Rows: with no parent caption the top-level Gain (1) is found first; a parent caption restricts
// the search to rows below a node of that caption at any depth, so A reaches the Gain under B (2);
// X holds no Gain, a node row has no editor, and captions match case-sensitively, all giving the
// default.
void ParamsTreeTest::valueByCaption_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("first found") << "Gain" << "" << QVariant(1);
    QTest::newRow("by parent") << "Gain" << "B" << QVariant(2);
    QTest::newRow("by any ancestor") << "Gain" << "A" << QVariant(2);
    QTest::newRow("ancestor without that row") << "Gain" << "X" << QVariant("default");
    QTest::newRow("node has no editor") << "B" << "" << QVariant("default");
    QTest::newRow("no such caption") << "gain" << "" << QVariant("default");
}

void ParamsTreeTest::valueByCaption()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QVariant, value);

    Tree tree;
    tree.addSpinBox("Gain", "g1", 1, 0, 9, 0);
    tree.appendNode("A", true).appendNode("B", true).addSpinBox("Gain", "g2", 2, 0, 9, 0);
    // endNode leaves B, so X is appended under A as B's sibling.
    tree.endNode().appendNode("X", true).addSpinBox("Other", "o", 3, 0, 9, 0);
    QCOMPARE(tree.value(name, parentName, "default"), value);
}

// Loading walks rows in tree order: a top-level row is read with value(key), a deeper one with
// groupValue and the keys of its nodes. A disabled editor is still loaded, and a line edit takes
// commas and dots verbatim.
void ParamsTreeTest::loadByDepth()
{
    Tree tree;
    tree.addSpinBox("top", 1, 0, 100, 0);
    tree.appendNode("Params", "Params", true).addSpinBox("serial_no", 1, 0, 100000, 0);
    // disableLast disables the row just added, here len.
    tree.appendNode("Dose", "dose", true).addSpinBox("len", 1.5, 0.0, 10.0, 2).disableLast();
    tree.addCheckBox("on", false, -1).addComboBox("mode", 0, {"a", "b", "c"}).addLineEdit("name", "", QString());

    RecordingSerializer serializer;
    serializer.setValue("top", "42");
    serializer.setValue("Params.serial_no", "4711");
    serializer.setValue("Params.dose.len", "2.25");
    serializer.setValue("Params.dose.on", "1");
    serializer.setValue("Params.dose.mode", "2");
    serializer.setValue("Params.dose.name", "a,b.c");
    serializer.calls.clear();

    tree.loadValues(&serializer);
    QCOMPARE(serializer.calls, QStringList({"value top", "groupValue Params serial_no", "groupValue Params|dose len",
                                            "groupValue Params|dose on", "groupValue Params|dose mode",
                                            "groupValue Params|dose name"}));
    QCOMPARE(ParamsTree::editorValue(tree.editor("top")), QVariant(42));
    QCOMPARE(ParamsTree::editorValue(tree.editor("Params.serial_no")), QVariant(4711));
    QCOMPARE(ParamsTree::editorValue(tree.editor("Params.dose.len")), QVariant(2.25));  // disabled, still loaded
    QCOMPARE(ParamsTree::editorValue(tree.editor("Params.dose.on")), QVariant(1u));
    QCOMPARE(ParamsTree::editorValue(tree.editor("Params.dose.mode")), QVariant(2));
    QCOMPARE(ParamsTree::editorValue(tree.editor("Params.dose.name")), QVariant("a,b.c"));
}

// An empty serializer leaves every editor as built. Text a spin box cannot parse shows 1, the
// minimum of 1..10, and combo index 7 of three items leaves index 1.
void ParamsTreeTest::loadKeepsWhatDoesNotFit()
{
    Tree tree;
    tree.addSpinBox("spin", 5, 1, 10, 0).addComboBox("combo", 1, {"a", "b", "c"});
    tree.addCheckBox("box", true, -1).addLineEdit("edit", "kept", QString());

    RecordingSerializer empty;
    tree.loadValues(&empty);
    QCOMPARE(ParamsTree::editorValue(tree.editor("spin")), QVariant(5));
    QCOMPARE(ParamsTree::editorValue(tree.editor("combo")), QVariant(1));
    QCOMPARE(ParamsTree::editorValue(tree.editor("box")), QVariant(1u));
    QCOMPARE(ParamsTree::editorValue(tree.editor("edit")), QVariant("kept"));

    RecordingSerializer odd;
    odd.setValue("spin", "abc");
    odd.setValue("combo", "7");
    tree.loadValues(&odd);
    QCOMPARE(ParamsTree::editorValue(tree.editor("spin")), QVariant(1));
    QCOMPARE(ParamsTree::editorValue(tree.editor("combo")), QVariant(1));
}

// A parameter file line loaded into the editor a caller would give it, what
// the editor shows, and the line saved from it: files written on a
// decimal-comma system and 32-bit bit fields must come back as the numbers
// they were.
void ParamsTreeTest::fileValuesSurviveTheEditors_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Build>("build");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QByteArray>("saved");

    // The file line has no Params prefix, yet the value reaches Params.threshold, is shown as 0.25
    // and is saved with the prefix and a decimal point.
    QTest::newRow("decimal comma")
        << QByteArray("threshold = 0,25")
        << Build([](ParamsTree& t) { t.appendNode("Params", true).addSpinBox("threshold", 0.5, 0.0, 1.0, 2); })
        << "Params.threshold" << QVariant(0.25) << QByteArray("Params.threshold = 0.25");
    QTest::newRow("decimal comma, four decimals")
        << QByteArray("SlaveParams.defaults.GainADC0 = 1,0125")
        << Build([](ParamsTree& t) {
               t.appendNode("SlaveParams", true).appendNode("defaults", true).addSpinBox("GainADC0", 1.0, 0.0, 10.0, 4);
           })
        << "SlaveParams.defaults.GainADC0" << QVariant(1.0125)
        << QByteArray("SlaveParams.defaults.GainADC0 = 1.0125");

    const Build flags = [](ParamsTree& t) {
        // The unsigned overload with a 32-bit upper bound shows a qlonglong and saves in lowercase
        // hexadecimal with a 0x prefix, as the rows below expect.
        t.appendNode("SlaveParams", true).appendNode("defaults", true).addSpinBox("Flags", 1u, 0u, 0xFFFFFFFFu, 0);
    };
    QTest::newRow("hexadecimal 32 bits")
        << QByteArray("SlaveParams.defaults.Flags = 0xdeadbeef") << flags
        << "SlaveParams.defaults.Flags" << QVariant(qlonglong(0xdeadbeef))
        << QByteArray("SlaveParams.defaults.Flags = 0xdeadbeef");
    // A round number of many digits, which a double would write as 3e+06.
    QTest::newRow("hexadecimal round number")
        << QByteArray("SlaveParams.defaults.Flags = 0x2dc6c0") << flags
        << "SlaveParams.defaults.Flags" << QVariant(qlonglong(3000000))
        << QByteArray("SlaveParams.defaults.Flags = 0x2dc6c0");

    // Digits that are not hexadecimal give 0, even where a number parser
    // would skip a sign or a blank.
    const Build length = [](ParamsTree& t) { t.appendNode("Params", true).addSpinBox("dose_filter_len", 7, 0, 255, 0); };
    // A sign or blank after 0x makes the whole value 0, which is then saved as 0x0.
    QTest::newRow("hexadecimal sign") << QByteArray("Params.dose_filter_len = 0x+1f") << length
        << "Params.dose_filter_len" << QVariant(0) << QByteArray("Params.dose_filter_len = 0x0");
    QTest::newRow("hexadecimal blank") << QByteArray("Params.dose_filter_len = 0x 1F") << length
        << "Params.dose_filter_len" << QVariant(0) << QByteArray("Params.dose_filter_len = 0x0");
}

// Each row is checked three ways: the file line loaded and shown, the text saved from the editor,
// and that saved text loaded again into a freshly built tree showing the same value.
void ParamsTreeTest::fileValuesSurviveTheEditors()
{
    QFETCH(QByteArray, line);
    QFETCH(Build, build);
    QFETCH(QString, key);
    QFETCH(QVariant, shown);
    QFETCH(QByteArray, saved);

    Tree tree;
    build(tree);
    SimpleParamsSerializer file;
    file.readText(line + '\n');
    tree.loadValues(&file);
    QCOMPARE(ParamsTree::editorValue(tree.editor(key)), shown);

    SimpleParamsSerializer out;
    tree.saveValues(&out);
    QCOMPARE(out.toText(), saved + '\n');

    // The saved line loads as the same value into a fresh editor.
    SimpleParamsSerializer again;
    again.readText(out.toText());
    Tree fresh;
    build(fresh);
    fresh.loadValues(&again);
    QCOMPARE(ParamsTree::editorValue(fresh.editor(key)), shown);
}

// Disabled rows are skipped on save, so serial_no never appears. The Dose node's empty key still
// adds an empty group, giving "Params|" in the log; 0.1 at 3 decimals is written as "0.1", the
// check box as 1, the combo as its index, and text with a blank unchanged.
void ParamsTreeTest::saveByDepthOnlyEnabled()
{
    Tree tree;
    tree.addSpinBox("top", 42, 0, 100, 0);
    tree.appendNode("Params", "Params", true).addSpinBox("serial_no", 4711, 0, 100000, 0).disableLast();
    tree.appendNode("Dose", "", true).addSpinBox("len", 0.1, 0.0, 10.0, 3).addCheckBox("on", true, -1);
    tree.addComboBox("mode", 2, {"a", "b", "c"}).addLineEdit("name", "a b", QString());

    RecordingSerializer serializer;
    tree.saveValues(&serializer);
    QCOMPARE(serializer.calls, QStringList({"setValue top 42", "setGroupValue Params| len 0.1",
                                            "setGroupValue Params| on 1", "setGroupValue Params| mode 2",
                                            "setGroupValue Params| name a b"}));
    QCOMPARE(serializer.value("Params.len", "?"), QString("0.1"));
}

// Only spin boxes, integer and double, emit valueChanged with their dotted key and new value; the
// check box, combo and line edit changes emit nothing, so five changes give two signals.
void ParamsTreeTest::spinBoxChangesAreReported()
{
    Tree tree;
    tree.appendNode("Params", true).addSpinBox("count", 1, 0, 9, 0).addSpinBox("gain", 1.0, 0.0, 9.0, 1);
    tree.addCheckBox("on", false, -1).addComboBox("mode", 0, {"a", "b"}).addLineEdit("name", "", QString());
    QSignalSpy spy(&tree, &ParamsTree::valueChanged);

    qobject_cast<QSpinBox*>(tree.editor("Params.count"))->setValue(3);
    qobject_cast<QDoubleSpinBox*>(tree.editor("Params.gain"))->setValue(2.5);
    qobject_cast<QCheckBox*>(tree.editor("Params.on"))->setChecked(true);
    qobject_cast<QComboBox*>(tree.editor("Params.mode"))->setCurrentIndex(1);
    qobject_cast<QLineEdit*>(tree.editor("Params.name"))->setText("x");

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toString(), QString("Params.count"));
    QCOMPARE(spy[0][1], QVariant(3));
    QCOMPARE(spy[1][0].toString(), QString("Params.gain"));
    QCOMPARE(spy[1][1], QVariant(2.5));
}

// changeValue emits only when a spin box's value actually changes: the same value, a check box
// target (which stays unticked) and an unknown key are ignored. The text "2.5" reaches the double
// spin box as the number 2.5.
void ParamsTreeTest::changeValueReachesSpinBoxesOnly()
{
    Tree tree;
    tree.addSpinBox("top", 1, 0, 9, 0).appendNode("Params", true).addSpinBox("count", 1, 0, 9, 0);
    tree.addSpinBox("gain", 1.0, 0.0, 9.0, 1).addCheckBox("on", false, -1);
    QSignalSpy spy(&tree, &ParamsTree::valueChanged);

    tree.changeValue("Params.count", 1);  // already shown
    tree.changeValue("Params.on", 1);
    tree.changeValue("nothing", 1);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(ParamsTree::editorValue(tree.editor("Params.on")), QVariant(0u));

    tree.changeValue("Params.count", 4);
    tree.changeValue("Params.gain", "2.5");
    tree.changeValue("top", 7);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy[0][0].toString(), QString("Params.count"));
    QCOMPARE(spy[1][1], QVariant(2.5));
    QCOMPARE(spy[2][0].toString(), QString("top"));
    QCOMPARE(ParamsTree::editorValue(tree.editor("top")), QVariant(7));
}

// Only nodes with rows below them are collected, named by their dotted captions; Empty has none
// and is left out, giving 3. expanded is stored as 1 or 0.
void ParamsTreeTest::nodeStatesRoundTrip()
{
    Tree tree;
    tree.appendNode("A", true).appendNode("B", true).addSpinBox("x", 1, 0, 9, 0).endNode().endNode();
    tree.appendNode("C", false).addSpinBox("y", 1, 0, 9, 0).endNode();
    tree.appendNode("Empty", true).endNode();

    QList<NodeState> states;
    tree.collectNodeStates(states);
    QCOMPARE(states.size(), 3);
    QCOMPARE(states[0].name, QString("A"));
    QCOMPARE(states[1].name, QString("A.B"));
    QCOMPARE(states[2].name, QString("C"));
    QCOMPARE(states[1].expanded, 1);
    QCOMPARE(states[2].expanded, 0);

    // Nodes below the top level come back by the names collected for them.
    Tree other;
    other.appendNode("A", false).appendNode("B", false).addSpinBox("x", 1, 0, 9, 0).endNode().endNode();
    other.appendNode("C", true).addSpinBox("y", 1, 0, 9, 0).endNode();
    // States are matched by name, so A and A.B reopen and C closes although the new tree built
    // them the other way; the unknown name Missing changes nothing.
    other.restoreNodeStates(states + QList<NodeState>{{"Missing", 1}});
    QVERIFY(other.topLevelItem(1)->isExpanded());
    QVERIFY(other.topLevelItem(1)->child(0)->isExpanded());
    QVERIFY(!other.topLevelItem(2)->isExpanded());
}

// clearParams removes every row but leaves a fresh hidden sizing row, so new rows start at row 1.
// b and c share group 1, so ticking c as it is added unticks b.
void ParamsTreeTest::clearParamsStartsOver()
{
    Tree tree;
    tree.appendNode("A", true).addCheckBox("a", true, 1);
    tree.clearParams();
    QCOMPARE(tree.topLevelItemCount(), 1);
    QVERIFY(tree.isRowHidden(0, QModelIndex()));
    tree.addCheckBox("b", true, 1).addCheckBox("c", true, 1);
    QVERIFY(tree.editor("b"));
    QCOMPARE(tree.topLevelItemCount(), 3);
    QVERIFY(!qobject_cast<QCheckBox*>(tree.editor("b"))->isChecked());
}

// QTEST_MAIN supplies main(), creating the application object the widgets need before the slots
// run.
QTEST_MAIN(ParamsTreeTest)
#include "tst_params_tree.moc"
