#include "saving/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace velmarra {
namespace {

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DownloadFileName, TableOfHeadersAndAddresses) {
  const std::string url = "https://h.example/files/7-1.txt";
  const struct {
    std::string disposition;
    std::string url;
    std::string name;
  } cases[] = {
      // Content-Disposition forms; filename* wins wherever it stands.
      {"attachment; filename*=UTF-8''%E6%98%9F%E6%B2%B3%20%E9%95%BF.txt", url, "星河 长.txt"},
      {"attachment; filename=\"fallback.txt\"; filename*=utf-8''%E6%98%9F.txt", url, "星.txt"},
      {"attachment; filename*=UTF-8'zh'%E6%98%9F.txt; filename=\"fallback.txt\"", url, "星.txt"},
      {"attachment; filename=\"quoted \\\"name\\\".txt\"", url, "quoted _name_.txt"},
      {"attachment; filename=plain.txt", url, "plain.txt"},
      {"ATTACHMENT; FILENAME = \"Upper.TXT\" ", url, "Upper.TXT"},
      {"attachment; filename=\"长夜.txt\"", url, "长夜.txt"},
      {"inline;filename=\"a;b.txt\";size=3", url, "a;b.txt"},
      {"filename=\"no-type.txt\"", url, "no-type.txt"},
      {"attachment; filename*=iso-8859-1'en'%E9t%E9.txt", url, "été.txt"},
      // A charset other than UTF-8 or ISO-8859-1 is not guessed at.
      {"attachment; filename*=GBK''%D0%C7.txt; filename=\"gbk.txt\"", url, "gbk.txt"},
      {"attachment; filename*=GBK''%D0%C7.txt", url, "7-1.txt"},
      {"attachment; filename*=UTF-8''%FF%FE.txt", url, "\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
      {"attachment; filename=\"\"", url, "7-1.txt"},
      {"attachment; filename=\"...\"", url, "7-1.txt"},
      {"attachment", url, "7-1.txt"},
      // Names from the address: the last segment, percent-decoded.
      {"", "https://h.example/files/%E6%98%9F%20%E6%B2%B3.txt?x=a/b.exe#frag", "星 河.txt"},
      {"", "https://h.example/a/%2E%2E", "download"},
      {"", "https://h.example/a/..%2F..%2Fetc%2Fpasswd", "_.._etc_passwd"},
      {"", "https://h.example/dir/", "download"},
      {"", "https://h.example", "download"},
      {"", "https://h.example?q=/x.txt", "download"},
      {"", "https://h.example/100%/a%zz%4", "a%zz%4"},
      // Unsafe characters, controls and bidirectional overrides.
      {"attachment; filename*=UTF-8''a%2Fb%5Cc%3Ad%2Ae%3Ff%22g%3Ch%3Ei%7Cj%01k%7Fl%C2%85m.txt", url,
       "a_b_c_d_e_f_g_h_i_j_k_l_m.txt"},
      {"attachment; filename*=UTF-8''%E2%80%AEtxt.exe", url, "_txt.exe"},
      {"attachment; filename=\"../../etc/passwd\"", url, "_.._etc_passwd"},
      // Blanks and dots at both ends.
      {"attachment; filename=\" . name.txt . \"", url, "name.txt"},
      {"attachment; filename*=UTF-8''%E3%80%80%E4%B9%A6.txt%E3%80%80", url, "书.txt"},
      // Windows device names, with or without an extension.
      {"attachment; filename=CON", url, "_CON"},
      {"attachment; filename=\"con.txt\"", url, "_con.txt"},
      {"attachment; filename=\"nul .tar.gz\"", url, "_nul .tar.gz"},
      {"attachment; filename=LPT9.log", url, "_LPT9.log"},
      {"attachment; filename=com1", url, "_com1"},
      {"attachment; filename*=UTF-8''COM%C2%B9.txt", url, "_COM¹.txt"},
      {"attachment; filename=\"CONSOLE.txt\"", url, "CONSOLE.txt"},
      {"attachment; filename=COM10", url, "COM10"},
      {"attachment; filename=COM0", url, "COM0"},
      {"", "https://h.example/files/aux", "_aux"},
      // The rules hold for the name after the 200-byte cut: what the cut
      // leaves at the end is trimmed, and can leave a device name.
      {"attachment; filename=\"CON" + repeat(" ", 200) + "x\"", url, "_CON"},
      {"attachment; filename=\"nul" + repeat(" ", 200) + "x.txt\"", url,
       "_nul" + repeat(" ", 192) + ".txt"},
      {"attachment; filename*=UTF-8''PRN" + repeat("%E3%80%80", 70) + "x", url, "_PRN"},
      {"", "https://h.example/f/LPT1" + repeat("%20", 200) + "z", "_LPT1"},
  };
  for (const auto& c : cases) {
    const std::string name = download_file_name(c.disposition, c.url);
    EXPECT_EQ(name, c.name) << c.disposition << " " << c.url;
    EXPECT_LE(name.size(), max_file_name_bytes) << c.disposition << " " << c.url;
  }
}

TEST(DownloadFileName, LongNamesAreCutAtACharacterKeepingTheExtension) {
  // 300 bytes of Chinese and an extension: 65 characters (195 bytes) fit.
  std::string long_name = repeat("长", 100) + ".txt";
  EXPECT_EQ(safe_file_name(long_name), repeat("长", 65) + ".txt");
  // No extension: cut at the last whole character within 200 bytes.
  EXPECT_EQ(safe_file_name(repeat("长", 100)), repeat("长", 66));
  // An extension too long to keep is cut with the rest.
  std::string long_ext = "a." + repeat("b", 250);
  EXPECT_EQ(safe_file_name(long_ext), "a." + repeat("b", 198));
  // A cut that ends in dots or blanks loses them too.
  EXPECT_EQ(safe_file_name(repeat("x", 199) + ". " + repeat("y", 60)), repeat("x", 199));
  // A device name keeps its "_" within the limit.
  std::string device = safe_file_name("CON." + repeat("e", 300));
  EXPECT_EQ(device.size(), max_file_name_bytes);
  EXPECT_TRUE(device.starts_with("_CON."));
}

TEST(DownloadFileName, NumberedNamesKeepTheExtensionAndTheLimit) {
  EXPECT_EQ(numbered_file_name("星河.txt", 1), "星河 (1).txt");
  EXPECT_EQ(numbered_file_name("README", 12), "README (12)");
  EXPECT_EQ(numbered_file_name("a.tar.gz", 2), "a.tar (2).gz");
  std::string full = repeat("长", 65) + ".txt";
  std::string numbered = numbered_file_name(full, 3);
  EXPECT_LE(numbered.size(), max_file_name_bytes);
  EXPECT_EQ(numbered, repeat("长", 64) + " (3).txt");
  std::string long_ext = numbered_file_name("a." + repeat("b", 198), 1);
  EXPECT_LE(long_ext.size(), max_file_name_bytes);
  EXPECT_TRUE(long_ext.ends_with(" (1)")) << long_ext;
}

}  // namespace
}  // namespace velmarra
