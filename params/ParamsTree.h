// A two-column tree that edits a nested set of device parameters: column 0
// the caption, column 1 the parameter's editor (spin box, double spin box,
// check box, combo box or line edit). Rows that hold rows are nodes. The
// keys of a parameter's enclosing nodes and its own key joined with "."
// form its dotted key, which is also the object name of its editor.
//
// The tree is built through a cursor, the insertion node: appendNode opens
// a node, the add... builders put editors into it, endNode closes it. The
// columns come from the user setting the two header texts.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QVariant>

#include <map>
#include <memory>

class ParamsSerializer;
class QButtonGroup;
class QValidator;

// Whether one node row is expanded, by its caption path ("Params.Dose" for
// a node captioned Dose inside the top-level node Params).
struct NodeState
{
    QString name;
    int expanded = 0;
};

class ParamsTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ParamsTree(QWidget* parent = nullptr);
    ~ParamsTree() override;

    // Builders: each adds under the insertion node (or moves it) and returns
    // the tree, so that calls chain. The forms without a caption use the key.
    ParamsTree& appendNode(const QString& caption, const QString& key, bool expanded);
    ParamsTree& appendNode(const QString& key, bool expanded);
    // Back to the parent node (nothing moves at the top level).
    ParamsTree& endNode();
    // Into the last row of the insertion node, expanding or collapsing it.
    ParamsTree& enterLast(bool expanded);
    // Disables the editor of the insertion node's last row: it is still
    // loaded but no longer saved.
    ParamsTree& disableLast();
    // A double spin box when value holds a float or double, else a spin box
    // (decimals unused); a range beyond int (up to 0xFFFFFFFF for a 32-bit
    // bit field) gets a spin box of whole numbers whose value is a long long.
    // The value is clamped into the range.
    ParamsTree& addSpinBox(const QString& caption, const QString& key, const QVariant& value,
                           const QVariant& minimum, const QVariant& maximum, int decimals);
    ParamsTree& addSpinBox(const QString& key, const QVariant& value, const QVariant& minimum,
                           const QVariant& maximum, int decimals);
    // The validator stays the caller's.
    ParamsTree& addLineEdit(const QString& caption, const QString& key, const QString& text,
                            const QValidator* validator);
    ParamsTree& addLineEdit(const QString& caption, const QString& key, const QString& text,
                            const QString& inputMask);
    ParamsTree& addLineEdit(const QString& key, const QString& text, const QValidator* validator);
    ParamsTree& addLineEdit(const QString& key, const QString& text, const QString& inputMask);
    ParamsTree& addLineEdit(const QString& key, const QString& text, const char* inputMask);
    // Check boxes of one group number (not -1) behave like radio buttons.
    ParamsTree& addCheckBox(const QString& caption, const QString& key, bool ticked, int group);
    ParamsTree& addCheckBox(const QString& key, bool ticked, int group);
    // An index beyond the items leaves the first item current.
    ParamsTree& addComboBox(const QString& caption, const QString& key, unsigned int currentIndex,
                            const QStringList& items);
    ParamsTree& addComboBox(const QString& key, unsigned int currentIndex, const QStringList& items);

    // Removes every row and starts building again at the top level.
    void clearParams();

    // The value of the editor of the first row captioned name (with a parent
    // name: the first such row that has an ancestor captioned parentName),
    // or defaultValue when there is none.
    QVariant value(const QString& name, const QString& parentName, const QVariant& defaultValue) const;

    // Every editor takes the serializer's value for its key; a key the
    // serializer does not hold leaves the editor as it is.
    void loadValues(ParamsSerializer* serializer);
    // Every enabled editor's value goes into the serializer.
    void saveValues(ParamsSerializer* serializer) const;

    // Which nodes are expanded, in tree order; the list is replaced.
    void collectNodeStates(QList<NodeState>& out) const;
    // Expands or collapses the nodes named as collectNodeStates names them.
    void restoreNodeStates(const QList<NodeState>& states);

    // The height of a parameter row (all rows are as tall as a line edit);
    // 0 while the tree holds no row.
    int rowHeight() const;

    // An editor's value: int (spin box, combo box index), long long (spin box
    // beyond int), double, unsigned int 1 or 0 (check box), text (line edit);
    // invalid for anything else.
    static QVariant editorValue(QWidget* editor);
    static void setEditorValue(QWidget* editor, const QVariant& value);

    // The dotted key of a row with this key added under parent.
    QString fullKey(QTreeWidgetItem* parent, const QString& key) const;

signals:
    // A spin box changed: its dotted key and its new value.
    void valueChanged(QString what, QVariant value);

public slots:
    // Sets the spin box of that dotted key (other editors are left alone).
    void changeValue(QString what, QVariant value);

private slots:
    void spinBoxValueChanged(int value);
    void doubleSpinBoxValueChanged(double value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addSizingRow();
    ParamsTree& addEditorRow(const QString& caption, const QString& key, QWidget* editor);
    QTreeWidgetItem* lastRow() const;
    QStringList groupsOf(const QTreeWidgetItem* row) const;
    QString nodeName(const QTreeWidgetItem* row) const;
    QList<QTreeWidgetItem*> rowsInOrder() const;
    QWidget* editorFor(const QString& caption, const QString& parentName) const;

    QTreeWidgetItem* insertionNode;
    std::map<int, std::unique_ptr<QButtonGroup>> buttonGroups;
};
