#pragma once

#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <Qt>
#include <optional>
#include <vector>

class QPagedPaintDevice;

// A report laid out into pages: what stands where, in millimetres from the top left corner of the
// printable area. The one drawing path of every output, the preview and the PDF file alike.
class ReportDocument {
public:
    struct Item {
        enum class Type { Text, Picture };
        Type type = Type::Text;
        QRectF box;
        QString text;
        QString fontFamily;
        double fontSize = 10;
        bool bold = false;
        bool italic = false;
        Qt::Alignment alignment;
        QImage picture;
        // A line already broken to its box's width: drawn as it is, never cut short.
        bool brokenLine = false;
    };
    using Page = std::vector<Item>;

    // The resolution both outputs draw at, the preview's printer and the PDF file; texts are measured at it.
    static constexpr int kResolution = 1200;

    ReportDocument() = default;
    explicit ReportDocument(const QPageLayout& layout) : layout_(layout) {}

    const QPageLayout& pageLayout() const { return layout_; }
    const std::vector<Page>& pages() const { return pages_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }

    Page& addPage() {
        pages_.emplace_back();
        return pages_.back();
    }

    // A text item that paint would not draw whole inside its box (taller than the box, or a line wider
    // than it), broken into lines across the box's width, from the box's top downwards as paint places
    // lines, and as far down as they need; nullopt when the item draws whole as it stands.
    static std::optional<std::vector<Item>> brokenLines(const Item& item);

    // Gives the device the document's page layout and draws every page onto it; false when the device
    // cannot be painted on.
    bool paint(QPagedPaintDevice& device) const;

private:
    QPageLayout layout_;
    std::vector<Page> pages_;
};
