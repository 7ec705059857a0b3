// What a whole download of the fixture account (tests/fixtures/timeline-*.json and
// detail.html, as fake::Service::serveFixtureAccount() serves them) leaves below 下载图/<name>:
// every file with its exact content, the progress notices in order and the pauses asked for.
//
// How the fixture's posts become these names: each post's own date, the first 15 characters of
// its text for its folder and the first 8 for its text file; a repost is a text of the
// account's own and its original a post of its own, linked under its author's uid.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/fake/fake.h"

namespace dltest {

struct FixturePost {
  std::string folder;  // post folder below the account's folder, or "无图"
  std::string text;    // the text file's name without folder and ".txt"
  std::string body;    // the cleaned post text
  std::string bid;
  std::vector<std::pair<std::string, std::string>> media;  // file name, path the fake serves it from
  std::string uid = fake::kUid;                            // the uid of its link
};

inline std::vector<FixturePost> fixturePosts() {
  std::vector<std::pair<std::string, std::string>> twelve;
  for (int i = 0; i < 12; ++i) {
    char path[40];
    std::snprintf(path, sizeof path, "/large/006abc1ly1h8u1%02d.jpg", i);
    twelve.emplace_back(std::to_string(i + 1) + ".jpg", path);
  }
  return {
      {"2022-12-06 今天天气不错，去海边走了走 #",
       "2022-12-06 今天天气不错，去",
       "今天天气不错，去海边走了走 #旅行# ",
       "Mabcde1",
       {{"1.jpg", "/large/006abc1ly1h8u0a1.jpg"}, {"2.jpg", "/large/006abc1ly1h8u0a2.jpg"}}},
      {"无图", "2022-12-05 只有文字的一条微", "只有文字的一条微博，没有图片。", "Mabcde2", {}},
      // A line break of the text is a line feed in the text file and a blank in the names.
      {"2022-12-04 实况照片 第二行",
       "2022-12-04 实况照片 第二行",
       "实况照片\n第二行",
       "Mabcde3",
       {{"1.jpg", "/large/006abc1ly1h8u0c1.jpg"}, {"2.mov", "/media/play"}}},
      {"无图", "2022-12-03 转发微博", "转发微博", "Mabcde4", {}},
      {"2022-12-03 被转发的原微博",
       "2022-12-03 被转发的原微博",
       "被转发的原微博",
       "Mzzzzz1",
       {{"1.jpg", "/large/006zzz1ly1h8u0r1.jpg"}},
       "2803301701"},
      {"2022-12-02 十二张图的一条微博", "2022-12-02 十二张图的一条微", "十二张图的一条微博", "Mabcde5", twelve},
      // The emoji arrives as the two escapes of a surrogate pair: one character.
      {"2022-12-01 最后一页的最后一条 😀 带表情",
       "2022-12-01 最后一页的最后一",
       "最后一页的最后一条 😀 带表情",
       "Mabcde6",
       {{"1.jpg", "/large/006abc1ly1h8u2f1.jpg"}}},
  };
}

// Relative path below the account's folder -> exact content, of the posts whose bid `keep` takes.
template <typename Keep>
std::map<std::string, std::string> fixtureTreeOf(const fake::Service& svc, Keep keep) {
  std::map<std::string, std::string> tree;
  for (const FixturePost& p : fixturePosts()) {
    if (!keep(p.bid)) continue;
    tree[p.folder + "/" + p.text + ".txt"] = p.body + "\r\nhttps://" + svc.siteHost() + "/" + p.uid + "/" + p.bid;
    for (const auto& [name, path] : p.media) tree[p.folder + "/" + name] = fake::mediaBody(path);
  }
  return tree;
}

// The whole account's tree.
inline std::map<std::string, std::string> fixtureTree(const fake::Service& svc) {
  return fixtureTreeOf(svc, [](const std::string&) { return true; });
}

// The progress notice the post walk leaves after a post with media.
inline std::string progressNotice(const std::string& folder, const std::string& name = fake::kName) {
  return "  <h4 class=\"LuZi\">&nbsp;&nbsp;完成目录下载 ：&nbsp;\"" + name + "\"/" + folder +
         "\n\t<form  action=\"替换本页网址\" method=\"get\"> \n\t<input class=\"L-WuKuang\" "
         "value=\"&nbsp;打开目录&nbsp;\" "
         "name=\"KaiMuLu&" +
         name + "\" type=\"submit\"  /></form></h4>\u200b\u200b\u200b";
}

// The progress notices of the whole download, in order.
inline std::vector<std::string> fixtureProgressNotices() {
  std::vector<std::string> out;
  for (const FixturePost& p : fixturePosts())
    if (!p.media.empty()) out.push_back(progressNotice(p.folder));
  return out;
}

// Pauses of the whole download in milliseconds: one second per (small) file, half a second
// after each post with media, one second between the two pages, and one after each of the two
// answers asked for the twelve-picture post (statuses/show, which the fixture does not route,
// then its detail page).
inline std::vector<int64_t> fixturePauses() {
  std::vector<int64_t> out;
  for (const FixturePost& p : fixturePosts()) {
    if (p.bid == "Mabcde5") out.insert(out.end(), {1000, 1000, 1000});  // page 1 ends with the reposted post
    if (p.media.empty()) continue;
    out.insert(out.end(), p.media.size(), 1000);
    out.push_back(500);
  }
  return out;
}

}  // namespace dltest
