#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

// The exercise wizard's grid over the shared set WizardEsercizi: grid row r (counted from 1, below the
// header) shows record r, column 0 its number. The grid keeps only its row count and its header texts;
// every cell is read from the record when drawn, and rows beyond the set show their number only.
class WizardGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Number = 0,
        FileName,
        Description,
        BackColor,
        FontName,
        FontSize,
        FontColor,
        Rip,
        NumDays,
        Durata,
        Acc,
        Spegn,
        ColumnCount
    };

    // Receives the text of an edit that ended in a column that stores what it is given (5, 7 to 11),
    // with the row counted from 1; true when the value was stored.
    using EditHandler = std::function<bool(int32_t row, int column, const QString& text)>;

    explicit WizardGridModel(QObject* parent = nullptr);

    void setEditHandler(EditHandler handler) { editHandler_ = std::move(handler); }

    // Grid rows below the header.
    void setRows(int rows);
    void removeFirstRow();
    // Draws the row afresh from its record; the row counted from 1.
    void showRow(int32_t row);
    void showAll();

    // How a colour cell paints a record's colour: black as RGB(1,1,1), the colour the grid takes for
    // black, since a cell colour of 0 means the grid's own background.
    static QColor cellColor(int32_t color);
    static bool isColourColumn(int column) { return column == BackColor || column == FontColor; }
    // Columns whose edits are checked and stored; typing into the others is accepted and dropped.
    static bool storesEdits(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    int rows_ = 0;
    std::array<QString, ColumnCount> headers_;
    EditHandler editHandler_;
};
