/*
 * Serves a table view from WizardEsercizi without copying records, so a change to the set may stay
 * unseen until showRow(), showAll() or setRows() tells the view to read again. Rows count from 0
 * in Qt's indexes but from 1 in the record set, in showRow() and in the edit handler; the shift by
 * one is made here. An edit goes from setData() to the handler, which does the storing, and comes
 * back into view through data().
 */
#include "lowvision/wizardgridmodel.h"

#include <algorithm>
#include <memory>

#include "lowvision/brisvuewizardgeneral.h"
#include "lowvision/cesercizi.h"
#include "platform/guard.h"
#include "platform/vb.h"

namespace {

std::shared_ptr<CEsercizio> recordOf(int row) {
    // The set may be absent or shorter than the grid. With 3 records, row 4 gives null, and data()
    // then has only the number and the alignment to offer.
    if (!WizardEsercizi || row < 1 || row > WizardEsercizi->count()) {
        return nullptr;
    }
    return WizardEsercizi->item(row);
}

}  // namespace

WizardGridModel::WizardGridModel(QObject* parent) : QAbstractTableModel(parent) {
    headers_[Number] = QString::fromUtf8("N°");
}

void WizardGridModel::setRows(int rows) {
    beginResetModel();
    rows_ = std::max(0, rows);
    endResetModel();
}

// Rows are numbered by position, so after the removal grid row 1 asks for record 1 again; the set
// itself is not touched here.
void WizardGridModel::removeFirstRow() {
    if (rows_ == 0) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, 0);
    --rows_;
    endRemoveRows();
}

void WizardGridModel::showRow(int32_t row) {
    // showRow(3) reports model row 2 across all columns; a row outside the grid is ignored, as it
    // would yield an invalid index.
    if (row >= 1 && row <= rows_) {
        emit dataChanged(index(row - 1, 0), index(row - 1, ColumnCount - 1));
    }
}

void WizardGridModel::showAll() {
    if (rows_ > 0) {
        emit dataChanged(index(0, 0), index(rows_ - 1, ColumnCount - 1));
    }
}

QColor WizardGridModel::cellColor(int32_t color) {
    return vb::toQColor(color == 0 ? vb::RGB(1, 1, 1) : color);
}

bool WizardGridModel::storesEdits(int column) {
    // The range test relies on the enum's order: a column added between Rip and Spegn would count
    // as stored too.
    return column == FontSize || (column >= Rip && column <= Spegn);
}

int WizardGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int WizardGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WizardGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int column = index.column();
    const int row = index.row() + 1;
    if (role == Qt::TextAlignmentRole) {
        if (column == Number) {
            return int(Qt::AlignCenter);
        }
        const bool text = column == FileName || column == Description || column == FontName;
        return int((text ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    }
    if (column == Number) {
        return role == Qt::DisplayRole ? QVariant(QString::number(row)) : QVariant();
    }
    const std::shared_ptr<CEsercizio> e = recordOf(row);
    if (!e) {
        return {};
    }
    if (role == Qt::BackgroundRole && isColourColumn(column)) {
        return cellColor(column == BackColor ? e->BackColor() : e->FontColor());
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    switch (column) {
        case FileName:
            return e->FileName();
        case Description:
            return e->Description();
        case FontName:
            return e->FontName();
        case FontSize:
            return QString::number(e->FontSize());
        case Rip:
            return QString::number(e->Rip());
        case NumDays:
            return QString::number(e->NumDays());
        case Durata:
            return QString::number(e->Durata());
        case Acc:
            return QString::number(e->Acc());
        case Spegn:
            return QString::number(e->Spegn());
        default:
            // Only the colour columns get here. They show no text over their fill, while an editor
            // opened on them starts with an empty string.
            return role == Qt::EditRole ? QVariant(QString()) : QVariant();
    }
}

QVariant WizardGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < ColumnCount) {
        if (role == Qt::DisplayRole) {
            return headers_[size_t(section)];
        }
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool WizardGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                    int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount || role != Qt::EditRole) {
        return false;
    }
    // Texts are taken under EditRole, and headerData() hands them out under DisplayRole.
    headers_[size_t(section)] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags WizardGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The font name is chosen in the editor dialog only.
    if (index.column() != Number && index.column() != FontName) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool WizardGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !storesEdits(index.column()) || !editHandler_) {
        return false;
    }
    // Stays false when the handler throws before giving its answer, so a failed edit counts as not
    // stored.
    bool stored = false;
    // Called while the view closes its editor: nothing may escape into the event loop.
    guard::run([&] { stored = editHandler_(index.row() + 1, index.column(), value.toString()); });
    return stored;
}
