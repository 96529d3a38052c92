/*
 * Runs a table of lens codes and prism bases through LensPictureFile and compares the picture path
 * it builds under the program folder; a refused code must give an empty string, not a path.
 */
#include <gtest/gtest.h>

#include "core/lenspictures.h"

TEST(LensPictures, TheFileNameFollowsTheCodeAndThePrismBase) {
    struct Case {
        const char* code;
        // -1 leaves the suffix out even for a code that takes one, while 0 counts as a base:
        // KORMELQ with 0 ends in KORMELQ_0.jpg.
        int prismBase;
        const char* file;
    };
    const Case cases[] = {
        {"KORMELQ", 7, "/opt/veltrix/images/KORMELQ_7.jpg"},
        {"KORMELQA", 12, "/opt/veltrix/images/KORMELQA_12.jpg"},
        {"KORMELQ", -1, "/opt/veltrix/images/KORMELQ.jpg"},
        {"KORMELQ", 0, "/opt/veltrix/images/KORMELQ_0.jpg"},
        // Case-sensitive: only the two exact codes take a prism base.
        {"kormelq", 7, "/opt/veltrix/images/kormelq.jpg"},
        {"KORMELQB", 7, "/opt/veltrix/images/KORMELQB.jpg"},
        {"TOR-2_a", 3, "/opt/veltrix/images/TOR-2_a.jpg"},
        // Nothing outside the folder, nothing that is not a plain name.
        {"", -1, ""},
        {"../KORMELQ", -1, ""},
        {"..", -1, ""},
        {"a/b", -1, ""},
        {"a b", -1, ""},
        {"A.B", -1, ""},
        {"/etc/passwd", -1, ""},
        {"C\\x", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.prismBase));
        EXPECT_EQ(LensPictureFile("/opt/veltrix/", c.code, c.prismBase).toStdString(), c.file);
    }
    // A folder given without its closing slash still gets exactly one before images.
    EXPECT_EQ(LensPictureFile("/opt/veltrix", "K", -1).toStdString(), "/opt/veltrix/images/K.jpg");
}
