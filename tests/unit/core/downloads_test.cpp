#include "oriel/core/downloads.h"

#include <gtest/gtest.h>

namespace oriel {
namespace {

struct NameCase {
    const char* name;
    std::string suggested;
    std::string offered;
};

class DownloadName : public testing::TestWithParam<NameCase> {};

TEST_P(DownloadName, is_one_plain_file_name) {
    EXPECT_EQ(sanitize_download_name(GetParam().suggested), GetParam().offered);
}

const std::string long_stem(300, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadName,
    testing::Values(
        NameCase{"plain", "report.pdf", "report.pdf"},
        NameCase{"unicode_kept",
                 "Bericht \xC3\xBC"
                 "ber 2025.txt",
                 "Bericht \xC3\xBC"
                 "ber 2025.txt"},
        NameCase{"folder_part_dropped", "../../.config/autostart/x.desktop", "x.desktop"},
        NameCase{"absolute_path", "/etc/passwd", "passwd"},
        NameCase{"windows_path", "C:\\Users\\u\\evil.exe", "evil.exe"},
        NameCase{"hidden_file", ".bashrc", "bashrc"}, NameCase{"dots_only", "..", "download"},
        NameCase{"empty", "", "download"}, NameCase{"trailing_slash", "folder/", "download"},
        NameCase{"trailing_dots_and_blanks", "name.txt. . ", "name.txt"},
        NameCase{"control_characters",
                 "a\nb\tc\x7f"
                 "d.txt",
                 "a_b_c_d.txt"},
        NameCase{"windows_reserved", "what?<a>:\"b\"|*.txt", "what__a___b___.txt"},
        NameCase{"direction_override", "invoice\xE2\x80\xAEtxt.exe", "invoice_txt.exe"},
        NameCase{"invalid_utf8",
                 "a\xff"
                 "b.txt",
                 "a_b.txt"},
        NameCase{"device_name", "CON", "_CON"},
        NameCase{"device_name_with_extension", "lpt1.tar.gz", "_lpt1.tar.gz"},
        NameCase{"device_like_name", "COM10.txt", "COM10.txt"},
        NameCase{"console_word", "console.txt", "console.txt"},
        NameCase{"too_long_keeps_extension", long_stem + ".pdf", std::string(251, 'a') + ".pdf"},
        NameCase{"cut_does_not_end_in_a_blank", std::string(250, 'a') + " b" + long_stem + ".pdf",
                 std::string(250, 'a') + ".pdf"},
        NameCase{"too_long_cut_between_characters", std::string(254, 'a') + "\xC3\xBC\xC3\xBC",
                 std::string(254, 'a')},
        // Found by fuzzing: the cut ended the name in a dot or a blank, so that offering the
        // name again changed it, and Windows would have saved it under another name.
        NameCase{"too_long_cut_after_dot", std::string(254, 'a') + ". " + std::string(50, 'b'),
                 std::string(254, 'a')},
        NameCase{"too_long_cut_after_blanks", std::string(253, 'a') + "  " + std::string(50, 'b'),
                 std::string(253, 'a')}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(DownloadFolder, is_the_configured_one_then_downloads_in_home_then_home) {
    EXPECT_EQ(download_folder(std::filesystem::path("/home/u/Fetched"), "/home/u", true),
              "/home/u/Fetched");
    // GLib answers the home folder itself for a download folder that is not configured.
    EXPECT_EQ(download_folder(std::filesystem::path("/home/u"), "/home/u", true),
              "/home/u/Downloads");
    EXPECT_EQ(download_folder(std::nullopt, "/home/u", true), "/home/u/Downloads");
    EXPECT_EQ(download_folder(std::nullopt, "/home/u", false), "/home/u");
}

TEST(PartialDownloadName, is_hidden_marked_and_within_a_file_name) {
    EXPECT_EQ(partial_download_name("report.pdf", "XXXXXX"), ".report.pdf.XXXXXX.part");
    EXPECT_EQ(partial_download_name(std::string(255, 'a'), "XXXXXX").size(), 255u);
    // With room for the engine's own mark on the file it writes.
    EXPECT_EQ(partial_download_name(std::string(240, 'a'), "XXXXXX", ".wkdownload").size(), 244u);
    EXPECT_EQ(partial_download_name("report.pdf", "XXXXXX", ".wkdownload"),
              ".report.pdf.XXXXXX.part");
}

struct QuestionCase {
    const char* name;
    std::vector<std::string> names;
    std::string title;
    std::string message;
    std::string cancel_and_close;
};

class DownloadCloseQuestionText : public testing::TestWithParam<QuestionCase> {};

TEST_P(DownloadCloseQuestionText, names_the_files_and_what_closing_does) {
    const DownloadCloseQuestion question = download_close_question(GetParam().names);
    EXPECT_EQ(question.title, GetParam().title);
    EXPECT_EQ(question.message, GetParam().message);
    EXPECT_EQ(question.cancel_and_close, GetParam().cancel_and_close);
    EXPECT_EQ(question.keep, "Keep downloading");
    EXPECT_FALSE(question.detail.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadCloseQuestionText,
    testing::Values(QuestionCase{"one",
                                 {"report.pdf"},
                                 "Download in progress",
                                 "A download is in progress: report.pdf",
                                 "Cancel download and close"},
                    QuestionCase{"two",
                                 {"a.bin", "b.bin"},
                                 "Downloads in progress",
                                 "2 downloads are in progress: a.bin and b.bin",
                                 "Cancel downloads and close"},
                    QuestionCase{"three",
                                 {"a.bin", "b.bin", "c.bin"},
                                 "Downloads in progress",
                                 "3 downloads are in progress: a.bin, b.bin and c.bin",
                                 "Cancel downloads and close"},
                    QuestionCase{"more_are_counted",
                                 {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"},
                                 "Downloads in progress",
                                 "5 downloads are in progress: a.bin, b.bin, c.bin and 2 more",
                                 "Cancel downloads and close"}),
    [](const testing::TestParamInfo<QuestionCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace oriel
