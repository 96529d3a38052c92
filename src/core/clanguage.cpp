/*
 * Sets the captions of a window from a static table that pairs control names with label numbers,
 * and handles the selection in combo boxes. SetLabels finds the table by the window's object name,
 * then fetches each text through GetLabel and puts it on the window title, a tab page or a
 * control. The small builders range, pages and join only assemble that table, once, at its first
 * use. Control names here must match the object names in the window, since a mismatch raises an
 * error when the captions are applied.
 */
#include "core/clanguage.h"

#include <QComboBox>
#include <QTabWidget>
#include <QWidget>
#include <vector>

#include "core/gui.h"
#include "core/labels.h"
#include "platform/caption.h"
#include "platform/vberror.h"

namespace {

// target: a control name ("cmdAzione(1)" for an array element), "" for the window's own title; page >= 0
// makes it a page of the tab control named by target.
struct Caption {
    QString target;
    int label;
    // Stays -1 for a plain control or the title, so entries written with two values are never
    // taken for tab pages.
    int page = -1;
};

struct CaptionTable {
    const char* window;
    std::vector<Caption> captions;
};

// Entries for a run of array elements with consecutive labels: range("optTest", 0, 7, 13) gives
// optTest(0) with label 13 up to optTest(6) with label 19. The third argument is a count, not the
// last index.
std::vector<Caption> range(const char* array, int first, int count, int firstLabel) {
    std::vector<Caption> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(first + i), firstLabel + i});
    }
    return out;
}

// Each pair is a page index and its label. The index is explicit, so pairs may stand in any order,
// as in SSTab1, where page 0 comes third.
std::vector<Caption> pages(const char* tab, std::initializer_list<std::pair<int, int>> pageLabels) {
    std::vector<Caption> out;
    for (const auto& [page, label] : pageLabels) {
        out.push_back({tab, label, page});
    }
    return out;
}

// Keeps the order of the parts, which is the order SetLabels applies them in and so decides which
// captions are already set when one fails.
std::vector<Caption> join(std::initializer_list<std::vector<Caption>> parts) {
    std::vector<Caption> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The labels jump from 24 to 26 at page 5, so they cannot be computed as 20 plus the page index.
std::vector<Caption> letterSetPages(const char* tab) {
    return pages(tab, {{0, 20}, {1, 21}, {2, 22}, {3, 23}, {4, 24}, {5, 26}});
}

const std::vector<CaptionTable>& tables() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The initialization of a local static is thread-safe.
    static const std::vector<CaptionTable> all = [] {
        std::vector<CaptionTable> t;
        t.push_back({"frmSplash", {{"lblLanguages", 3}, {"cmdAzione(1)", 2}, {"cmdAzione(2)", 4}}});
        // optOpto(0) to optOpto(8) take labels 20 to 28, including the 25 that letterSetPages
        // leaves out.
        t.push_back({"frmPoster", join({range("optTest", 0, 7, 13),
                                        range("optOpto", 0, 9, 20),
                                        {{"chkInvert", 29},
                                         {"chkCursor", 30},
                                         {"chkMask", 157},
                                         {"lblSize", 31},
                                         {"lblContrast", 32},
                                         {"lblNumLettersForRow", 104},
                                         {"mnuEsci", 4},
                                         {"mnuSettings", 37},
                                         {"mnuCalibration", 38},
                                         {"mnuOptions", 39},
                                         {"mnuSwUpdate", 92},
                                         {"mnuBrisvueIni", 152}}})});
        t.push_back({"frmPosterComposed", join({range("optTest", 0, 7, 13),
                                                range("optOpto", 0, 9, 20),
                                                {{"chkInvert", 29},
                                                 {"chkCursor", 30},
                                                 {"lblSize", 31},
                                                 {"lblContrast", 32},
                                                 {"lblNumLettersForRow", 104},
                                                 {"mnuEsci", 4},
                                                 {"mnuSettings", 37},
                                                 {"mnuCalibration", 38},
                                                 {"lblPosterColor", 62},
                                                 {"lblTextColor", 61}}})});
        // The list is flat although it names several tab controls: each control is searched by
        // name through the whole window, so which page it sits on does not matter here.
        t.push_back(
            {"frmOptions",
             join({{{"lblLanguages", 3}},
                   pages("SSTab1", {{1, 13}, {2, 14}, {0, 54}, {3, 15}, {4, 16}, {5, 17}, {6, 18}, {7, 19}}),
                   {{"cmdAzione(1)", 47},
                    {"cmdAzione(0)", 46},
                    {"Frame1", 55},
                    {"Frame2", 56},
                    {"Frame9", 57},
                    {"Frame11", 58},
                    {"Frame3", 67}},
                   letterSetPages("SSTab2"),
                   {{"Frame29", 56},
                    {"Frame10", 57},
                    {"Frame92", 332},
                    {"Frame7", 59},
                    {"Frame78", 60},
                    {"Label1", 61},
                    {"Label2", 62},
                    {"cmdColorDefault", 63},
                    {"Label3", 64},
                    {"Frame8", 60},
                    {"Frame91", 156},
                    {"Frame23", 55},
                    {"Frame22", 56},
                    {"Frame15", 57},
                    {"Frame14", 58},
                    {"Frame21", 67}},
                   letterSetPages("SSTab3"),
                   {{"Frame30", 55},
                    {"Frame31", 56},
                    {"Frame32", 58},
                    {"Frame48", 60},
                    {"Command1", 63},
                    {"Label5", 65},
                    {"Label4", 66},
                    {"Frame38", 67}},
                   letterSetPages("SSTab4"),
                   {{"Frame49", 58}, {"Frame50", 57}, {"Frame56", 67}},
                   letterSetPages("SSTab5"),
                   {{"Frame68", 58}, {"Frame67", 57}, {"Frame86", 67}},
                   letterSetPages("SSTab6"),
                   {{"Frame90", 60}, {"Label6", 65}, {"Label7", 66}, {"Command2", 63}}})});
        t.push_back({"frmCalibration",
                     {{"lblHeightMM", 42},
                      {"lblWidthMm", 43},
                      {"lblHeight", 44},
                      {"lblWidth", 45},
                      {"cmdAzione(0)", 46},
                      {"cmdAzione(1)", 47}}});
        t.push_back({"frmSelTestDistance", {{"lblSelWorkingDistance", 50}, {"lblActualDistance", 51}}});
        t.push_back({"frmSelTestNumLetters", {{"lblNumReadLetters", 53}}});
        t.push_back({"frmAbout", {{"Label3", 68}, {"Label2", 69}}});
        // The empty target carries the label for the window's title.
        t.push_back({"frmSelTestEye", {{"", 96}, {"lblMsg", 93}, {"optEye(0)", 94}, {"optEye(1)", 95}}});
        t.push_back(
            {"frmSelTestEyeWithOption",
             {{"", 96}, {"lblMsg", 93}, {"optEye(0)", 94}, {"optEye(1)", 95}, {"chkOnlySelectedEye", 159}}});
        t.push_back(
            {"frmSelTestPredominantEye", {{"", 102}, {"lblMsg", 101}, {"optEye(0)", 94}, {"optEye(1)", 95}}});
        return t;
    }();
    return all;
}

// Being noreturn, it lets SetLabels use the tab or control right after the check without another
// null test.
[[noreturn]] void missing(const QWidget* window, const QString& name) {
    throw VbError(438, QStringLiteral("%1 has no control %2.").arg(window->objectName(), name));
}

}  // namespace

void CLanguage::LoadCombo(QComboBox* combo, int32_t selectedLanguageId) {
    LoadLookupCombo(combo, 14, selectedLanguageId, false);
}

void CLanguage::PosizionaCombo(QComboBox* combo, int32_t id) {
    // Row 0 remains the choice when no row matches.
    int chosen = 0;
    for (int i = 0; i < combo->count(); ++i) {
        // Item data that does not convert to a number reads as 0, so an id of 0 matches such a row
        // too. There is no break: with ids 5, 7, 5, looking for 5 selects row 2.
        if (combo->itemData(i).toInt() == id) {
            chosen = i;
        }
    }
    // An empty combo has no row 0 to fall back on and is left untouched.
    if (combo->count() > 0) {
        combo->setCurrentIndex(chosen);
    }
}

// The language id is not read: the texts depend on what GetLabel returns at the time of the call,
// so a change of language shows only after calling this again.
void CLanguage::SetLabels(QWidget* window, int32_t) {
    const QString name = window->objectName();
    for (const CaptionTable& table : tables()) {
        // The comparison is exact and case-sensitive.
        if (name != QLatin1String(table.window)) {
            continue;
        }
        for (const Caption& c : table.captions) {
            const QString& target = c.target;
            if (target.isEmpty()) {
                window->setWindowTitle(GetLabel(c.label));
            } else if (c.page >= 0) {
                auto* tab = window->findChild<QTabWidget*>(target);
                // setTabText ignores an index out of range, so without this check a missing page
                // would go unnoticed. Page 7 needs a tab control with at least eight pages.
                if (!tab || c.page >= tab->count()) {
                    missing(window, target + QStringLiteral(" page ") + QString::number(c.page));
                }
                tab->setTabText(c.page, GetLabel(c.label));
            } else {
                // Searched as QObject rather than QWidget, so that objects that are not widgets,
                // such as menu actions, are found as well. The search covers nested children, not
                // only direct ones.
                QObject* control = window->findChild<QObject*>(target);
                // A control that exists but for which setCaption returns false raises the same
                // error as an absent one.
                if (!control || !setCaption(control, GetLabel(c.label))) {
                    missing(window, target);
                }
            }
        }
        // Only the first table with the window's name is applied.
        return;
    }
}
