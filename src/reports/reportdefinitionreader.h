#pragma once

#include <QString>
#include <QXmlStreamReader>
#include <memory>

class Report;
class ReportBand;
class ReportField;

// Reads one report from the definition file, an XML file of <report> elements:
//
//   <reports>
//     <report name="...">
//       <page size="A4" orientation="portrait" left="15" top="15" right="15" bottom="15"/>
//       <data connection="..." source="SELECT ..."/>
//       <band kind="pageheader|reportheader|detail|pagefooter" height="mm">
//         <field name="..." kind="text|picture|column|page|report" x="mm" y="mm" width="mm" height="mm"
//                font="Liberation Sans" size="10" bold="true" italic="false" align="left|center|right"
//                valign="top|middle|bottom" text="..." column="..." grow="true|false"
//                format="General Number|###0.00|DD/MM/YYYY|Age">
//           <report ...> (kind "report" only: the nested report) </report>
//         </field>
//       </band>
//     </report>
//   </reports>
//
// A field with grow="true" in the report header or the detail takes the lines its text needs: the fields
// below it and the band move down, onto the following pages where the band passes the page's foot.
// Lengths are millimetres with "." as the decimal mark; report names compare without regard to case.
class ReportDefinitionReader {
public:
    // The report of that name; VbError when the file cannot be read, is not a valid definition file, or
    // holds no such report.
    static std::unique_ptr<Report> read(const QString& file, const QString& reportName);

private:
    explicit ReportDefinitionReader(QXmlStreamReader& xml, QString file)
        : xml_(xml), file_(std::move(file)) {}

    std::unique_ptr<Report> readReport();
    void readPage(Report& report);
    void readData(Report& report);
    std::unique_ptr<ReportBand> readBand();
    std::unique_ptr<ReportField> readField();

    [[noreturn]] void invalid(const QString& what) const;
    QString attribute(const char* name) const;
    double length(const char* name, double fallback) const;
    bool flag(const char* name) const;

    QXmlStreamReader& xml_;
    QString file_;
};
