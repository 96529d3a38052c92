#pragma once

#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <Qt>
#include <memory>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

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
    // lines, and as far down as they need; nullopt when the item draws whole as it stands. The text's
    // lines end in line feeds.
    static std::optional<std::vector<Item>> brokenLines(const Item& item);

    // The same breaking for the many texts of a layout: each font made and measured once, on one device,
    // for every text of it, where a single text pays for its own.
    class LineBreaker {
    public:
        LineBreaker();
        ~LineBreaker();
        LineBreaker(const LineBreaker&) = delete;
        LineBreaker& operator=(const LineBreaker&) = delete;
        std::optional<std::vector<Item>> brokenLines(const Item& item);

    private:
        struct Fonts;
        std::unique_ptr<Fonts> fonts_;
    };

    // Gives the device the document's page layout and draws every page onto it; false when the device
    // cannot be painted on.
    bool paint(QPagedPaintDevice& device) const;

    // Draws pages one after the other with the painter, in millimetres scaled to perMm device pixels; the
    // texts are measured on the metrics device, each font made and measured once.
    class Drawer {
    public:
        Drawer(QPainter& painter, const QPaintDevice& metrics, double perMmX, double perMmY);
        ~Drawer();
        Drawer(const Drawer&) = delete;
        Drawer& operator=(const Drawer&) = delete;
        void draw(const Page& page);

    private:
        struct Fonts;
        QPainter& painter_;
        const QPaintDevice& metrics_;
        double perMmX_;
        double perMmY_;
        std::unique_ptr<Fonts> fonts_;
    };

    // Pages written onto a paged device as they come, the first one given the layout.
    class Output {
    public:
        Output(QPagedPaintDevice& device, const QPageLayout& layout);
        ~Output();
        Output(const Output&) = delete;
        Output& operator=(const Output&) = delete;
        // False when the device cannot take the page.
        bool add(const Page& page);
        // Ends the painting; false when the device could not be painted on.
        bool finish();

    private:
        QPagedPaintDevice& device_;
        std::unique_ptr<QPainter> painter_;
        std::unique_ptr<Drawer> drawer_;
        bool started_ = false;
        bool failed_ = false;
    };

private:
    QPageLayout layout_;
    std::vector<Page> pages_;
};

// A laid-out page kept small while it is not shown: its items packed and compressed, its pictures shared
// with the report's fields.
class PackedPage {
public:
    PackedPage() = default;
    explicit PackedPage(const ReportDocument::Page& page);
    ReportDocument::Page unpack() const;
    // What the page takes in memory, roughly.
    qsizetype bytes() const;

private:
    QByteArray packed_;
    std::vector<QImage> pictures_;
};
