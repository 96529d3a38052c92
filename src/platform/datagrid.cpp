#include "platform/datagrid.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/columntextdelegate.h"
#include "platform/datacontrol.h"
#include "platform/gridcolumns.h"

namespace datagrid {

namespace {

constexpr const char* kFitted = "datagridFitted";

// A grid of whole rows: Home and End go to its first and last row, as Ctrl+Home and Ctrl+End do.
//
// At a re-read of its rows (a key of a search) the view would repaint the whole viewport, once for the
// model's reset and once more for the layout of a new number of rows, though only the cells show anything
// of the rows: the columns may fill a small part of a wide screen, and beside and below them the viewport
// shows its background alone. So a re-read repaints the cells as they are and where cells were drawn
// before, once; whatever else changes the viewport (its size, its palette, a column resized or scrolled)
// still repaints what Qt repaints for it.
class RowGrid : public QTableView {
public:
    using QTableView::QTableView;

    void setRootIndex(const QModelIndex& index) override {
        // The model's reset sets the root it had: for the view, nothing but a repaint.
        if (index != rootIndex() || isRightToLeft()) {
            QTableView::setRootIndex(index);
            return;
        }
        repaintCells();
    }

    void doItemsLayout() override {
        if (isRightToLeft()) {
            QTableView::doItemsLayout();
            return;
        }
        // What the table view's own does (the layout's pending state is cleared by its callers), with the
        // repaint limited to the cells.
        updateGeometries();
        QHeaderView* selectors = verticalHeader();
        const QScrollBar* bar = verticalScrollBar();
        if (verticalScrollMode() == ScrollPerItem) {
            if (bar->maximum() > 0 && bar->value() == bar->maximum()) {
                selectors->setOffsetToLastSection();
            } else {
                selectors->setOffsetToSectionPosition(bar->value());
            }
        } else {
            selectors->setOffset(bar->value());
        }
        if (!selectors->updatesEnabled()) {
            selectors->setUpdatesEnabled(true);
        }
        repaintCells();
    }

    // Columns widened for a longer text come into sight: the header repaints from the first of them, the
    // viewport only its cells. The table view's own answer to a resized column would repaint the whole
    // viewport once more, after the repaint of the re-read.
    void widenColumns(const std::vector<std::pair<int, int>>& widths) {
        if (isRightToLeft()) {
            for (const auto& [column, width] : widths) {
                horizontalHeader()->resizeSection(column, width);
            }
            return;
        }
        {
            const QSignalBlocker quiet(horizontalHeader());
            for (const auto& [column, width] : widths) {
                horizontalHeader()->resizeSection(column, width);
            }
        }
        updateGeometries();
        repaintCells();
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if (action == MoveHome || action == MoveEnd) {
            modifiers |= Qt::ControlModifier;
        }
        return QTableView::moveCursor(action, modifiers);
    }

    void paintEvent(QPaintEvent* event) override {
        // What the viewport shows of cells from now on: outside the painted part, what it showed before.
        const QRect painted = event->rect();
        const QRect cells = cellsInSight();
        drawnCells_ = painted.contains(drawnCells_) ? cells.intersected(painted)
                                                    : drawnCells_.united(cells.intersected(painted));
        QTableView::paintEvent(event);
    }

private:
    // The part of the viewport that the rows' cells cover, from its top left corner.
    QRect cellsInSight() const {
        const QHeaderView* columns = horizontalHeader();
        const QHeaderView* rows = verticalHeader();
        const int right = columns->length() - columns->offset();
        // A hidden header still holds the sections.
        const int bottom = rows->length() - rows->offset();
        return QRect(0, 0, std::max(0, right), std::max(0, bottom)).intersected(viewport()->rect());
    }

    void repaintCells() { viewport()->update(cellsInSight().united(drawnCells_)); }

    QRect drawnCells_;
};

// The rows that can be in sight from the top row shown: as many as the screen's height holds, so that a
// grid not laid out yet, or a window made larger later, is measured alike. Never every row: a list may hold
// a great many, read as they come into sight.
std::pair<int, int> rowsInSight(const QTableView* grid, const QSqlQueryModel* model) {
    const int first = std::max(0, grid->rowAt(0));
    const int rowHeight = std::max(1, grid->verticalHeader()->defaultSectionSize());
    const QScreen* screen = grid->screen();
    const int height =
        std::max(grid->viewport()->height(), screen ? screen->availableGeometry().height() : 0);
    return {first, std::min(model->rowCount(), first + height / rowHeight + 1)};
}

int textWidth(const QFontMetricsF& metrics, const QString& text) {
    return int(std::ceil(metrics.horizontalAdvance(text)));
}

// Room for a whole text in a cell: the style's margins either side and the grid line.
int cellMargins(const QTableView* grid) {
    const int textMargin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return 2 * textMargin + (grid->showGrid() ? 1 : 0);
}

int fixedFormWidth(const QFontMetricsF& metrics, const FixedForm& form) {
    qreal widest = 0;
    for (const QChar c : form.characters) {
        widest = std::max(widest, metrics.horizontalAdvance(c));
    }
    return int(std::ceil(widest * form.length));
}

void fitColumns(QTableView* grid, QSqlQueryModel* model, const Columns& columns) {
    const QSqlRecord record = model->record();
    QHeaderView* header = grid->horizontalHeader();
    int lastShown = -1;
    for (const auto& shown : columns.shown) {
        if (const int c = record.indexOf(shown.first); c >= 0) {
            lastShown = std::max(lastShown, header->visualIndex(c));
        }
    }
    const QFontMetricsF metrics(grid->font());
    const int margins = cellMargins(grid);
    const auto [firstRow, endRow] = rowsInSight(grid, model);
    const bool fitted = grid->property(kFitted).toBool();
    std::vector<std::pair<int, int>> widths;
    for (const auto& shown : columns.shown) {
        const int c = record.indexOf(shown.first);
        if (c < 0 || (header->stretchLastSection() && header->visualIndex(c) == lastShown)) {
            continue;
        }
        // Never narrower than its caption, a cut caption misnames the column.
        int fit = header->sectionSizeHint(c);
        // A delegate of another kind draws no text of the value (a check box, a colour).
        QAbstractItemDelegate* own = grid->itemDelegateForColumn(c);
        if (own == nullptr || qobject_cast<ColumnTextDelegate*>(own)) {
            const auto* delegate = qobject_cast<const QStyledItemDelegate*>(own ? own : grid->itemDelegate());
            for (int row = firstRow; delegate && row < endRow; ++row) {
                const QString text = delegate->displayText(model->index(row, c).data(), grid->locale());
                fit = std::max(fit, textWidth(metrics, text) + margins);
            }
        }
        for (const FixedForm& form : columns.fixedForms) {
            if (form.column == shown.first) {
                fit = std::max(fit, fixedFormWidth(metrics, form) + margins);
            }
        }
        const int width = fitted ? std::max(fit, header->sectionSize(c)) : fit;
        // Resizing repaints the header: only where it changes.
        if (header->sectionSize(c) != width) {
            widths.emplace_back(c, width);
        }
    }
    if (auto* rows = dynamic_cast<RowGrid*>(grid); rows && fitted) {
        rows->widenColumns(widths);
    } else {
        for (const auto& [column, width] : widths) {
            header->resizeSection(column, width);
        }
    }
    grid->setProperty(kFitted, true);
}

// Rows that come into sight by scrolling are measured as they come, so that a long name far down a long
// list is not cut while the grid has room beside it; as at a re-read, the columns only widen.
class ScrollFitter : public QObject {
public:
    static constexpr const char* kName = "datagridScrollFitter";

    explicit ScrollFitter(QTableView* grid) : QObject(grid), grid_(grid) {
        setObjectName(QLatin1String(kName));
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (model_ && grid_->model() == model_) {
                ignoringErrors([this] { fitColumns(grid_, model_, columns_); });
            }
        });
    }

    void set(QSqlQueryModel* model, const Columns& columns) {
        model_ = model;
        columns_ = columns;
    }

private:
    QTableView* grid_;
    QPointer<QSqlQueryModel> model_;
    Columns columns_;
};

void fitWhileScrolled(QTableView* grid, QSqlQueryModel* model, const Columns& columns) {
    auto* fitter = static_cast<ScrollFitter*>(
        grid->findChild<QObject*>(QLatin1String(ScrollFitter::kName), Qt::FindDirectChildrenOnly));
    if (!fitter) {
        fitter = new ScrollFitter(grid);
    }
    fitter->set(model, columns);
}

// Record selectors as wide as the widest row number, the last one: a list may span a hundred thousand rows,
// and the view's own measure of a few hundred of them at every layout costs a keystroke's time.
class RowSelectorHeader : public QHeaderView {
public:
    explicit RowSelectorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

    // Never narrower than it has been: the selectors narrowing with the number of rows found would move
    // every cell, and repaint the whole grid, at the keys of a search.
    QSize sizeHint() const override {
        const int rows = count();
        const QSize fit = rows == 0
                              ? QHeaderView::sizeHint()
                              : sectionSizeFromContents(rows - 1).expandedTo(sectionSizeFromContents(0));
        widest_ = std::max(widest_, fit.width());
        return {widest_, fit.height()};
    }

private:
    mutable int widest_ = 0;
};

}  // namespace

QTableView* make(QWidget* parent, const char* name, DataControl* data, RowSelectors selectors) {
    auto* grid = new RowGrid(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(data->model());
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    // The cells stand from the top left corner: a viewport made wider or narrower (its scroll bar shown or
    // hidden as a search finds more or fewer rows than a screen holds) repaints only what it gains.
    if (!grid->isRightToLeft()) {
        grid->viewport()->setAttribute(Qt::WA_StaticContents);
    }
    if (selectors == RowSelectors::Shown) {
        grid->setVerticalHeader(new RowSelectorHeader(grid));
        grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    } else {
        grid->verticalHeader()->hide();
    }
    return grid;
}

void arrange(QTableView* grid, QSqlQueryModel* model, const Columns& columns) {
    ArrangeGridColumns(grid, model, columns.shown);
    // A delegate goes with its column's name, wherever the column stands in the rows read now.
    const QSqlRecord record = model->record();
    std::vector<QAbstractItemDelegate*> delegates(std::size_t(record.count()), nullptr);
    for (const auto& [name, delegate] : columns.delegates) {
        if (const int c = record.indexOf(name); c >= 0) {
            delegates[std::size_t(c)] = delegate;
        }
    }
    // Setting a delegate repaints the grid: only where it changes.
    for (int c = 0; c < record.count(); ++c) {
        if (grid->itemDelegateForColumn(c) != delegates[std::size_t(c)]) {
            grid->setItemDelegateForColumn(c, delegates[std::size_t(c)]);
        }
    }
    fitColumns(grid, model, columns);
    fitWhileScrolled(grid, model, columns);
}

int shownWidth(const QTableView* grid) {
    int width = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (!grid->isColumnHidden(c)) {
            width += grid->horizontalHeader()->sectionSize(c);
        }
    }
    if (!grid->verticalHeader()->isHidden()) {
        width += grid->verticalHeader()->sizeHint().width();
    }
    return width + 2 * grid->frameWidth() +
           grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
}

QVariant cell(const QSqlQueryModel* model, int row, const QString& column) {
    const int c = model->record().indexOf(column);
    return c < 0 ? QVariant() : model->index(row, c).data(Qt::EditRole);
}

int findRow(QSqlQueryModel* model, const std::function<bool(int row)>& matches) {
    for (int row = 0;; ++row) {
        if (!fetchTo(model, row)) {
            return -1;
        }
        if (matches(row)) {
            return row;
        }
    }
}

int findRow(QSqlQueryModel* model, const QString& keyColumn, qint64 id) {
    return findRow(model, [&](int row) {
        const QVariant key = cell(model, row, keyColumn);
        return !key.isNull() && key.toLongLong() == id;
    });
}

bool fetchTo(QSqlQueryModel* model, int row) {
    while (row >= model->rowCount() && model->canFetchMore()) {
        model->fetchMore();
    }
    return row >= 0 && row < model->rowCount();
}

int rowOrLast(QSqlQueryModel* model, int row) {
    if (fetchTo(model, row)) {
        return row;
    }
    return row < 0 && model->rowCount() > 0 ? 0 : model->rowCount() - 1;
}

void makeCurrent(QTableView* grid, int row) {
    QAbstractItemModel* model = grid->model();
    if (row < 0 || row >= model->rowCount()) {
        return;
    }
    int column = 0;
    while (column < model->columnCount() && grid->isColumnHidden(column)) {
        ++column;
    }
    const QModelIndex index = model->index(row, column < model->columnCount() ? column : 0);
    grid->setCurrentIndex(index);
    // A hidden grid does not follow its current row by itself.
    grid->scrollTo(index);
}

int currentRow(const QTableView* grid) {
    if (grid->model()->rowCount() == 0) {
        return -1;
    }
    const QModelIndex current = grid->currentIndex();
    return current.isValid() ? current.row() : 0;
}

}  // namespace datagrid
