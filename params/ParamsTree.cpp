/*
 * Builds and edits a two-column parameter tree: the builders move a cursor, the insertion node,
 * and hang each parameter's editor in column 1 of its row, naming it with the row's dotted key.
 * loadValues and saveValues walk the rows in tree order and pass each editor's value as text to
 * and from a ParamsSerializer. Top-level rows go by bare key, nested rows by their ancestors'
 * keys. editorValue and setEditorValue convert between widgets and values for loading, saving and
 * lookup. A hidden first row fixes every row's height and must be added again whenever the tree is
 * cleared.
 */
#include "ParamsTree.h"

#include "ParamsSerializer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHash>
#include <QLineEdit>
#include <QSpinBox>

#include <limits>

namespace {

// Exact, case-sensitive caption match at every depth of the tree, not only among top-level rows.
constexpr Qt::MatchFlags kCaptionSearch = Qt::MatchFixedString | Qt::MatchCaseSensitive | Qt::MatchRecursive;

// A row keeps its key in the UserRole data of column 0; the caption shown in the text may differ
// from it.
QString rowKey(const QTreeWidgetItem* row)
{
    return row->data(0, Qt::UserRole).toString();
}

// A number given as text may use either decimal separator: parameter files
// written on a decimal-comma system hold "0,25" where others hold "0.25".
double numberOf(const QVariant& value)
{
    // A value already held as a number is converted directly; only text needs its separator
    // changed, so "0,25" becomes "0.25" and reads as 0.25.
    if (value.typeId() != QMetaType::QString)
        return value.toDouble();
    return value.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// The integer editor for a range an int cannot hold, such as a 32-bit bit
// field (0 to 0xFFFFFFFF): a double holds every integer up to 2^53 exactly.
// Its value is given as a whole number, so that it is saved as "3000000"
// rather than a double's "3e+06", which the hexadecimal keys could not read.
class WideSpinBox : public QDoubleSpinBox
{
public:
    // Zero decimals keep the shown value whole; editorValue then rounds it to a 64-bit integer, so
    // its text is a plain whole number.
    WideSpinBox() { setDecimals(0); }
};

}  // namespace

// The cursor starts at the invisible root, so the first builder calls add top-level rows.
ParamsTree::ParamsTree(QWidget* parent)
    : QTreeWidget(parent), insertionNode(invisibleRootItem())
{
    addSizingRow();
}

ParamsTree::~ParamsTree() = default;

// uniformRowHeights takes every row's height from the first top-level row.
// That row is hidden and holds a line edit, so every row is as tall as a
// line edit and the editors fit their rows.
void ParamsTree::addSizingRow()
{
    auto* row = new QTreeWidgetItem(QStringList(QString()));
    // The sizing row's line edit sits in column 0, while loading and saving only look at column 1,
    // so this row is never loaded or saved.
    row->setData(0, Qt::UserRole, QString());
    addTopLevelItem(row);
    setItemWidget(row, 0, new QLineEdit);
    // Hidden after it is added, so the row still lends its height without being shown.
    setRowHidden(0, QModelIndex(), true);
    setUniformRowHeights(true);
}

void ParamsTree::clearParams()
{
    clear();
    // clear() deleted every item, the old insertion node among them, so the cursor must go back to
    // the root before anything is added.
    insertionNode = invisibleRootItem();
    // The check boxes these groups held were deleted with their rows; the next addCheckBox starts
    // fresh groups.
    buttonGroups.clear();
    // clear() removed the sizing row too; without it, rows would no longer take a line edit's
    // height.
    addSizingRow();
}

QString ParamsTree::fullKey(QTreeWidgetItem* parent, const QString& key) const
{
    // Rows at the top level are named by their bare key, the key that loading
    // and saving use for them, so valueChanged and changeValue agree with
    // the serializer.
    QStringList parts(key);
    // Walks up from the parent to the root, prepending each ancestor's key: Flags added under node
    // defaults inside SlaveParams gives "SlaveParams.defaults.Flags".
    for (const QTreeWidgetItem* row = parent; row && row != invisibleRootItem(); row = row->parent())
        parts.prepend(rowKey(row));
    return parts.join(QLatin1Char('.'));
}

ParamsTree& ParamsTree::appendNode(const QString& caption, const QString& key, bool expanded)
{
    auto* row = new QTreeWidgetItem(QStringList(caption));
    row->setData(0, Qt::UserRole, key);
    insertionNode->addChild(row);
    // The new node becomes the cursor, so the following add calls fill it until endNode.
    insertionNode = row;
    row->setExpanded(expanded);
    return *this;
}

ParamsTree& ParamsTree::appendNode(const QString& key, bool expanded)
{
    return appendNode(key, key, expanded);
}

ParamsTree& ParamsTree::endNode()
{
    // Top-level items report no parent, so closing a top-level node returns the cursor to the
    // invisible root.
    if (insertionNode != invisibleRootItem())
        insertionNode = insertionNode->parent() ? insertionNode->parent() : invisibleRootItem();
    return *this;
}

QTreeWidgetItem* ParamsTree::lastRow() const
{
    const int count = insertionNode->childCount();
    // The last row added under the cursor, or null while the cursor has no children.
    return count > 0 ? insertionNode->child(count - 1) : nullptr;
}

ParamsTree& ParamsTree::enterLast(bool expanded)
{
    // With no row under the cursor, the cursor stays where it is.
    if (QTreeWidgetItem* row = lastRow()) {
        insertionNode = row;
        row->setExpanded(expanded);
    }
    return *this;
}

ParamsTree& ParamsTree::disableLast()
{
    if (QTreeWidgetItem* row = lastRow()) {
        // Only column 1 holds an editor; a node row has none and is left as it is.
        if (QWidget* editor = itemWidget(row, 1))
            editor->setEnabled(false);
    }
    return *this;
}

ParamsTree& ParamsTree::addEditorRow(const QString& caption, const QString& key, QWidget* editor)
{
    auto* row = new QTreeWidgetItem(QStringList(caption));
    row->setData(0, Qt::UserRole, key);
    // The editor's object name is its dotted key: valueChanged reports it, and changeValue finds
    // the editor by it.
    editor->setObjectName(fullKey(insertionNode, key));
    insertionNode->addChild(row);
    // The item is added first, because setItemWidget only works for an item already in the tree.
    setItemWidget(row, 1, editor);
    return *this;
}

ParamsTree& ParamsTree::addSpinBox(const QString& caption, const QString& key, const QVariant& value,
                                   const QVariant& minimum, const QVariant& maximum, int decimals)
{
    const int type = value.typeId();
    // Only a value holding a double or float picks a double spin box; an integer value gets an
    // integer editor whatever decimals says.
    if (type == QMetaType::Double || type == QMetaType::Float) {
        auto* spin = new QDoubleSpinBox;
        connect(spin, &QDoubleSpinBox::valueChanged, this, &ParamsTree::doubleSpinBoxValueChanged);
        // The range is set before the value, so the value is clamped into this range rather than
        // into the spin box's default one.
        spin->setRange(minimum.toDouble(), maximum.toDouble());
        spin->setDecimals(decimals);
        spin->setValue(value.toDouble());
        return addEditorRow(caption, key, spin);
    }
    const qlonglong minimumNumber = minimum.toLongLong();
    const qlonglong maximumNumber = maximum.toLongLong();
    // A range that does not fit an int, such as 0 to 0xFFFFFFFF (4294967295 is above 2147483647),
    // gets a WideSpinBox.
    if (minimumNumber < std::numeric_limits<int>::min() || maximumNumber > std::numeric_limits<int>::max()) {
        auto* spin = new WideSpinBox;
        connect(spin, &QDoubleSpinBox::valueChanged, this, &ParamsTree::doubleSpinBoxValueChanged);
        spin->setRange(double(minimumNumber), double(maximumNumber));
        spin->setValue(value.toDouble());
        return addEditorRow(caption, key, spin);
    }
    auto* spin = new QSpinBox;
    connect(spin, &QSpinBox::valueChanged, this, &ParamsTree::spinBoxValueChanged);
    spin->setRange(minimum.toInt(), maximum.toInt());
    spin->setValue(value.toInt());
    return addEditorRow(caption, key, spin);
}

ParamsTree& ParamsTree::addSpinBox(const QString& key, const QVariant& value, const QVariant& minimum,
                                   const QVariant& maximum, int decimals)
{
    return addSpinBox(key, key, value, minimum, maximum, decimals);
}

ParamsTree& ParamsTree::addLineEdit(const QString& caption, const QString& key, const QString& text,
                                    const QValidator* validator)
{
    auto* edit = new QLineEdit(text);
    edit->setValidator(validator);
    // The passphrase must not be readable over the user's shoulder.
    if (isSecretParameter(key))
        edit->setEchoMode(QLineEdit::Password);
    return addEditorRow(caption, key, edit);
}

ParamsTree& ParamsTree::addLineEdit(const QString& caption, const QString& key, const QString& text,
                                    const QString& inputMask)
{
    // The cast selects the validator overload with no validator; the mask is then set on the line
    // edit just added, which is the cursor's last row.
    addLineEdit(caption, key, text, static_cast<const QValidator*>(nullptr));
    static_cast<QLineEdit*>(itemWidget(lastRow(), 1))->setInputMask(inputMask);
    return *this;
}

ParamsTree& ParamsTree::addLineEdit(const QString& key, const QString& text, const QValidator* validator)
{
    return addLineEdit(key, key, text, validator);
}

ParamsTree& ParamsTree::addLineEdit(const QString& key, const QString& text, const QString& inputMask)
{
    return addLineEdit(key, key, text, inputMask);
}

ParamsTree& ParamsTree::addLineEdit(const QString& key, const QString& text, const char* inputMask)
{
    return addLineEdit(key, key, text, QString::fromUtf8(inputMask));
}

ParamsTree& ParamsTree::addCheckBox(const QString& caption, const QString& key, bool ticked, int group)
{
    auto* box = new QCheckBox;
    box->setTristate(false);
    box->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    // Group -1 means no group. Each other number gets one QButtonGroup, created on first use and
    // kept by the tree; its buttons are exclusive, so ticking one unticks the others.
    if (group != -1) {
        std::unique_ptr<QButtonGroup>& buttons = buttonGroups[group];
        if (!buttons)
            buttons = std::make_unique<QButtonGroup>();
        buttons->addButton(box);
    }
    return addEditorRow(caption, key, box);
}

ParamsTree& ParamsTree::addCheckBox(const QString& key, bool ticked, int group)
{
    return addCheckBox(key, key, ticked, group);
}

ParamsTree& ParamsTree::addComboBox(const QString& caption, const QString& key, unsigned int currentIndex,
                                    const QStringList& items)
{
    auto* combo = new QComboBox;
    combo->addItems(items);
    // Compared as unsigned, so only an index within the items is applied; otherwise the combo
    // keeps the first item, which addItems made current.
    if (currentIndex < static_cast<unsigned int>(items.size()))
        combo->setCurrentIndex(static_cast<int>(currentIndex));
    return addEditorRow(caption, key, combo);
}

ParamsTree& ParamsTree::addComboBox(const QString& key, unsigned int currentIndex, const QStringList& items)
{
    return addComboBox(key, key, currentIndex, items);
}

QVariant ParamsTree::editorValue(QWidget* editor)
{
    // WideSpinBox declares no Q_OBJECT, so qobject_cast would see only a QDoubleSpinBox; it is
    // therefore tested first, with dynamic_cast.
    if (auto* wide = dynamic_cast<WideSpinBox*>(editor))
        return qRound64(wide->value());
    if (auto* spin = qobject_cast<QSpinBox*>(editor))
        return spin->value();
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor))
        return spin->value();
    // A check box yields 1 or 0, so saving writes "1" or "0".
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        return box->checkState() == Qt::Checked ? 1u : 0u;
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        return combo->currentIndex();
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        return edit->text();
    // A null editor or an unknown widget yields an invalid QVariant, which value() replaces by its
    // default.
    return {};
}

void ParamsTree::setEditorValue(QWidget* editor, const QVariant& value)
{
    // A WideSpinBox takes the QDoubleSpinBox branch. Values from loadValues arrive as text, so
    // numberOf lets them use a comma as the decimal separator.
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        spin->setValue(value.toInt());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
        spin->setValue(numberOf(value));
    } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
        box->setCheckState(value.toUInt() != 0 ? Qt::Checked : Qt::Unchecked);
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // An index outside the items is ignored; text that is not a number reads as 0, the first
        // item.
        const int index = value.toInt();
        if (index >= 0 && index < combo->count())
            combo->setCurrentIndex(index);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(value.toString());
    }
}

QWidget* ParamsTree::editorFor(const QString& caption, const QString& parentName) const
{
    // Every row with exactly this caption, at any depth.
    const QList<QTreeWidgetItem*> rows = findItems(caption, kCaptionSearch, 0);
    if (rows.isEmpty())
        return nullptr;
    // Without a parent name the first match is used; if that match is a node, the result is null.
    if (parentName.isEmpty())
        return itemWidget(rows.first(), 1);
    for (QTreeWidgetItem* row : rows) {
        // Any ancestor may carry the parent name, not only the direct parent. Once one does, a
        // matching row without an editor is given up and the next match is tried.
        for (const QTreeWidgetItem* up = row->parent(); up; up = up->parent()) {
            if (up->text(0) == parentName) {
                if (QWidget* editor = itemWidget(row, 1))
                    return editor;
                break;
            }
        }
    }
    return nullptr;
}

QVariant ParamsTree::value(const QString& name, const QString& parentName, const QVariant& defaultValue) const
{
    const QVariant found = editorValue(editorFor(name, parentName));
    // A missing row or editor gives an invalid value; an invalid or null value falls back to the
    // default.
    return !found.isValid() || found.isNull() ? defaultValue : found;
}

QList<QTreeWidgetItem*> ParamsTree::rowsInOrder() const
{
    QList<QTreeWidgetItem*> rows;
    // Pre-order walk over all rows, the hidden sizing row included; the iterator needs a non-const
    // tree, although nothing is changed.
    for (QTreeWidgetItemIterator it(const_cast<ParamsTree*>(this)); *it; ++it)
        rows.append(*it);
    return rows;
}

QStringList ParamsTree::groupsOf(const QTreeWidgetItem* row) const
{
    QStringList groups;
    // Top-level items have no parent, so the walk ends at the top-level ancestor: a row in
    // defaults inside SlaveParams gets the groups SlaveParams, defaults.
    for (const QTreeWidgetItem* up = row->parent(); up; up = up->parent())
        groups.prepend(rowKey(up));
    return groups;
}

void ParamsTree::loadValues(ParamsSerializer* serializer)
{
    for (QTreeWidgetItem* row : rowsInOrder()) {
        QWidget* editor = itemWidget(row, 1);
        // Node rows and the sizing row have no editor in column 1 and are skipped.
        if (!editor)
            continue;
        // The editor's own value is the default, so a key absent from the serializer sets the
        // editor to what it already shows.
        const QString current = editorValue(editor).toString();
        const QString key = rowKey(row);
        // Top-level rows use the bare key, as fullKey does; nested rows pass their ancestors' keys
        // as groups.
        const QString text = row->parent() ? serializer->groupValue(groupsOf(row), key, current)
                                           : serializer->value(key, current);
        setEditorValue(editor, QVariant(text));
    }
}

void ParamsTree::saveValues(ParamsSerializer* serializer) const
{
    for (QTreeWidgetItem* row : rowsInOrder()) {
        QWidget* editor = itemWidget(row, 1);
        const QString key = rowKey(row);
        // Disabled editors (see disableLast) and rows with a null key are not written.
        if (!editor || !editor->isEnabled() || key.isNull())
            continue;
        const QString text = editorValue(editor).toString();
        if (row->parent())
            serializer->setGroupValue(groupsOf(row), key, text);
        else
            serializer->setValue(key, text);
    }
}

QString ParamsTree::nodeName(const QTreeWidgetItem* row) const
{
    QString name;
    for (const QTreeWidgetItem* up = row->parent(); up; up = up->parent()) {
        // An empty caption adds neither a part nor a dot.
        if (!up->text(0).isEmpty())
            name.prepend(up->text(0) + QLatin1Char('.'));
    }
    return name + row->text(0);
}

void ParamsTree::collectNodeStates(QList<NodeState>& out) const
{
    out.clear();
    for (const QTreeWidgetItem* row : rowsInOrder()) {
        // Only rows with children count as nodes, and they are named by captions, not by keys.
        if (row->childCount() > 0)
            out.append({nodeName(row), row->isExpanded() ? 1 : 0});
    }
}

void ParamsTree::restoreNodeStates(const QList<NodeState>& states)
{
    // By the names collectNodeStates gives, so that nodes below the top level
    // come back too; the first node of a name wins, as a caption search would.
    QHash<QString, QTreeWidgetItem*> nodes;
    for (QTreeWidgetItem* row : rowsInOrder()) {
        if (row->childCount() > 0 && !nodes.contains(nodeName(row)))
            nodes.insert(nodeName(row), row);
    }
    for (const NodeState& state : states) {
        if (QTreeWidgetItem* row = nodes.value(state.name))
            row->setExpanded(state.expanded != 0);
    }
}

int ParamsTree::rowHeight() const
{
    if (topLevelItemCount() == 0)
        return 0;
    // Row 1 is the first row after the hidden sizing row; with uniform heights, its height is
    // every row's height.
    return QTreeView::rowHeight(model()->index(1, 0));
}

void ParamsTree::spinBoxValueChanged(int value)
{
    // sender() is the spin box, whose object name addEditorRow set to its dotted key; a direct
    // call has no sender and emits nothing.
    if (QObject* spin = sender())
        emit valueChanged(spin->objectName(), QVariant(value));
}

void ParamsTree::doubleSpinBoxValueChanged(double value)
{
    if (QObject* spin = sender())
        emit valueChanged(spin->objectName(), QVariant(value));
}

void ParamsTree::changeValue(QString what, QVariant value)
{
    // Object names are the dotted keys, searched among all descendants; the first match is used.
    const QList<QWidget*> named = findChildren<QWidget*>(what);
    if (named.isEmpty())
        return;
    // setValue emits valueChanged only when the value differs, so setting a value equal to the
    // current one emits nothing.
    if (auto* spin = qobject_cast<QSpinBox*>(named.first()))
        spin->setValue(value.toInt());
    else if (auto* spin = qobject_cast<QDoubleSpinBox*>(named.first()))
        spin->setValue(value.toDouble());
}

void ParamsTree::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    // The columns are sized when the tree is shown, once the editors in column 1 have their sizes.
    resizeColumnToContents(0);
    resizeColumnToContents(1);
}
