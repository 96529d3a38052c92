// A key in the patient list's keyword box, measured from outside the program on a real X display (run it
// under Xvfb with a window manager, as scripts/bench does): a child process runs the program with the
// shipped settings on a clinic of 100,000 patients and 30,197 records, signs in and waits until the search
// holds every name; this process types surnames into the keyword box of the maximised main window through
// XTEST, letter by letter and then back with Backspace, and times each key to the main window's last X
// damage event, after 150 ms without one. It does so twice: as typed, and with a patient renamed by another
// program (the stock sqlite3 tool) just before each key, so that the search first reads what that program
// wrote. Prints median and p90 with their ratios to the budget of 50 ms (under 1 meets it), how many keys
// were over it, the rectangles and pixels a key puts, and the floor, a full-screen put.
//
//   bench_search_key_x11 [rounds of the surnames, default 2] [patients, default 100000]
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bigclinic.h"
#include "platform/datacontrol.h"
#include "programrun.h"
#include "records/frmlogin.h"
#include "records/frmmain.h"
#include "x11damage.h"

using namespace x11bench;

namespace {

constexpr double kBudgetMs = 50;
// Surnames as the staff type them: the first keys match a great many patients, the last ones few or none.
const char* const kSurnames[] = {"galloti", "rossini", "bianchi"};

// The child: signed in, the names read; the main window's id goes to the pipe, then after every re-read of
// the patient list the keyword it was read for and its number of rows.
int runProgram(int fd, const programrun::ProgramFolder& folder) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "bench_search_key_x11";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // A blinking text cursor would keep the window from ever being quiet.
    QApplication::setCursorFlashTime(0);
    frmLogin* login = programrun::startToSignIn(folder);
    if (!login) {
        return 1;
    }
    frmMain* list = programrun::signInWithTheNamesRead(login);
    if (!list) {
        return 1;
    }
    QWidget* mdi = list->window();
    programrun::wait(500);
    QObject::connect(list->TData1->model(), &QAbstractItemModel::modelReset, list, [fd, list] {
        QTimer::singleShot(0, list, [fd, list] {
            tellParent(fd, std::to_string(list->TData1->model()->rowCount()) + " " +
                               list->txtKeyword->text().toStdString());
        });
    });
    if (!tellParent(fd, std::to_string(mdi->winId()))) {
        return 1;
    }
    return app.exec();
}

// Another program's write: the stock sqlite3 tool renames a patient, in its own process, to the end.
bool anotherProgramWrites(const std::string& clinic, int n) {
    const std::string sql = "UPDATE tblPatients SET surname = '" +
                            std::string(n % 2 == 0 ? "Gallotini" : "Rossigalli") + "', note = 'bench " +
                            std::to_string(n) + "' WHERE patient_id = 1;";
    const pid_t child = fork();
    if (child == 0) {
        execlp("sqlite3", "sqlite3", "-cmd", ".timeout 5000", clinic.c_str(), sql.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Keys {
    Stats times;
    Stats rectangles;
    Stats pixels;
    // The keyword each key left in the box, for the keys over budget.
    std::vector<std::string> keywords;
};

void printKeys(const char* what, const Keys& keys) {
    const Stats& t = keys.times;
    if (t.samples.empty()) {
        std::printf("  %-34s no samples\n", what);
        return;
    }
    const auto over =
        std::count_if(t.samples.begin(), t.samples.end(), [](double ms) { return ms > kBudgetMs; });
    std::printf(
        "  %-34s median %6.1f ms (budget_ratio %.2f)  p90 %6.1f ms (budget_ratio %.2f)  max %6.1f ms  "
        "over %.0f ms: %td of %zu  a key puts: median %.0f rectangles, %.2f Mpixels (max %.2f)\n",
        what, t.median(), t.median() / kBudgetMs, t.at(0.9), t.at(0.9) / kBudgetMs, t.max(), kBudgetMs, over,
        t.samples.size(), keys.rectangles.median(), keys.pixels.median() / 1e6, keys.pixels.max() / 1e6);
    for (size_t i = 0; i < t.samples.size(); ++i) {
        if (t.samples[i] > kBudgetMs) {
            std::printf("    over budget: key %zu, to \"%s\", %.1f ms, %.0f rectangles, %.2f Mpixels\n", i,
                        keys.keywords[i].c_str(), t.samples[i], keys.rectangles.samples[i],
                        keys.pixels.samples[i] / 1e6);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int patients = argc > 2 ? std::max(0, std::atoi(argv[2])) : bigclinic::kPatients;
    const programrun::Clinic clinic(patients);
    if (!clinic.ready()) {
        std::fprintf(stderr, "the clinic could not be made\n");
        return 1;
    }
    const programrun::ProgramFolder folder(clinic);
    if (!folder.ready()) {
        return 1;
    }
    Child child;
    if (!child.start([&folder](int fd) { return runProgram(fd, folder); })) {
        return 1;
    }
    const std::string line = child.nextLine();
    if (line.empty()) {
        std::fprintf(stderr, "the patient list did not come\n");
        return 1;
    }
    DamageClock display;
    if (!display.open()) {
        return 1;
    }
    const auto main = xcb_window_t(std::stoul(line));
    display.watch(main);
    display.focus(main);
    display.setQuietMs(150);
    display.drain();
    display.referencePut();
    Stats floor;
    const xcb_keycode_t backspace = display.keycode(0xff08 /* BackSpace */);
    const std::string clinicFile = clinic.file().toStdString();
    int writes = 0;
    int wrongWords = 0;
    std::string told;
    std::string typed;
    const auto press = [&](xcb_keycode_t key, bool afterWrite, Keys& keys) {
        if (afterWrite && !anotherProgramWrites(clinicFile, writes++)) {
            std::fprintf(stderr, "sqlite3 could not write the clinic file\n");
            std::exit(1);
        }
        const double t = display.press(key, 5000);
        if (t < 0) {
            std::fprintf(stderr, "the main window drew nothing after a key\n");
            std::exit(1);
        }
        keys.times.samples.push_back(t);
        keys.rectangles.samples.push_back(display.rectangles());
        keys.pixels.samples.push_back(display.pixels());
        keys.keywords.push_back(typed);
        while (child.lineWaiting()) {
            told = child.nextLine();
        }
    };
    const struct {
        const char* what;
        bool afterWrite;
    } modes[] = {{"as typed", false}, {"after another program's write", true}};
    std::vector<Keys> results(2);
    for (int m = 0; m < 2; ++m) {
        for (int round = 0; round < rounds; ++round) {
            for (const char* surname : kSurnames) {
                floor.samples.push_back(display.referencePut());
                display.drain();
                const std::string word(surname);
                for (const char letter : word) {
                    typed += letter;
                    press(display.keycode(uint32_t(letter)), modes[m].afterWrite, results[size_t(m)]);
                }
                if (told.substr(told.find(' ') + 1) != word) {
                    ++wrongWords;
                    std::fprintf(stderr, "the list was read for \"%s\", not \"%s\"\n", told.c_str(), surname);
                }
                for (size_t i = 0; i < word.size(); ++i) {
                    typed.pop_back();
                    press(backspace, modes[m].afterWrite, results[size_t(m)]);
                }
            }
        }
    }
    std::printf(
        "a key in the patient list's keyword box, screen %d x %d, %d patients, surnames %s %s %s x %d\n",
        display.width(), display.height(), patients, kSurnames[0], kSurnames[1], kSurnames[2], rounds);
    for (int m = 0; m < 2; ++m) {
        printKeys(modes[m].what, results[size_t(m)]);
    }
    floor.print("floor (full put)");
    return wrongWords == 0 ? 0 : 1;
}
