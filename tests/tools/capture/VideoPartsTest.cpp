// The cut of a video into parts and the checks a join makes, without ffmpeg
// or a GL context: frame ranges, the parts' tags, and the join's verdicts.
#include "tools/capture/VideoParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using capture::FrameRange;
using capture::JoinPlan;
using capture::PartInfo;
using capture::ProbedPart;

TEST(VideoPartsTest, PartsCoverEveryFrameOnceInOrder) {
    struct Case {
        int frames;
        int parts;
    };
    // Counts that divide and that do not; one frame a part; a long video in
    // many parts, where k * F passes 2^31.
    for (const Case c : {Case{180, 3}, Case{10, 3}, Case{7, 7}, Case{1000, 7}, Case{5370, 16},
                         Case{23000000, 99999}}) {
        int next = 0;
        for (int k = 0; k < c.parts; ++k) {
            FrameRange range;
            ASSERT_EQ(capture::partFrames(c.frames, k, c.parts, range), "");
            // The reference start uses int64_t. For 23000000 frames, part 99998 of 99999 needs a
            // product near 2.3e12, which no int holds.
            const int64_t start = int64_t{k} * c.frames / c.parts;
            EXPECT_EQ(range.first, start) << c.frames << " frames, part " << k << "/" << c.parts;
            EXPECT_EQ(range.first, next);
            // Part sizes differ by at most one frame.
            EXPECT_GE(range.count, c.frames / c.parts);
            EXPECT_LE(range.count, c.frames / c.parts + 1);
            next = range.first + range.count;
        }
        EXPECT_EQ(next, c.frames) << c.frames << " frames in " << c.parts;
    }
}

TEST(VideoPartsTest, TenFramesInThreeParts) {
    // Starts are floor(10k/3) = 0, 3 and 6, so the extra frame goes to the last part.
    const FrameRange expected[] = {{0, 3}, {3, 3}, {6, 4}};
    for (int k = 0; k < 3; ++k) {
        FrameRange range;
        ASSERT_EQ(capture::partFrames(10, k, 3, range), "");
        EXPECT_EQ(range.first, expected[k].first);
        EXPECT_EQ(range.count, expected[k].count);
    }
}

TEST(VideoPartsTest, RefusesMorePartsThanFramesAndIndicesOutOfRange) {
    struct Case {
        int frames, index, parts;
        const char* says;
    };
    for (const Case c :
         {Case{5, 0, 6, "5 frames cannot make 6 parts"}, Case{180, 3, 3, "does not exist"},
          Case{180, -1, 3, "does not exist"}, Case{180, 0, 0, "does not exist"}}) {
        // Preset to -7 to show that a refusal leaves the range unwritten.
        FrameRange range{-7, -7};
        const std::string error = capture::partFrames(c.frames, c.index, c.parts, range);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(range.first, -7) << "a refused part has no range";
    }
}

TEST(VideoPartsTest, CostCutGivesEachPartAnEqualShareOfTheWork) {
    struct Case {
        const char* what;
        std::vector<double> costs;
        int parts;
        std::vector<FrameRange> expected;
    };
    // The 18 total splits into shares of 9 for two parts: frames 0 to 6 sum to 6 + 3 = 9, so part
    // 0 takes 7 frames. For three parts of 6 the cuts fall after frames 5 and 7.
    const std::vector<double> cheapThenDear = {1, 1, 1, 1, 1, 1, 3, 3, 3, 3};  // 18 in all
    // In {1,1,1,10} the share is 6.5; stopping at 3 is 3.5 short, while stopping at 13 is 6.5
    // past, so the cut falls after frame 2. In {1,1,1,100} the nearest cut to 34.3 would take 3
    // frames, but part 0 takes 2 so each later part keeps at least one frame.
    const Case cases[] = {
        {"even costs cut as equal frames", {2, 2, 2, 2, 2, 2}, 3, {{0, 2}, {2, 2}, {4, 2}}},
        {"a dear end takes fewer frames", cheapThenDear, 2, {{0, 7}, {7, 3}}},
        {"three parts of 6", cheapThenDear, 3, {{0, 6}, {6, 2}, {8, 2}}},
        {"a nearer end wins over the first past the share", {1, 1, 1, 10}, 2, {{0, 3}, {3, 1}}},
        {"one dear frame still leaves a frame for each part",
         {100, 1, 1, 1},
         3,
         {{0, 1}, {1, 1}, {2, 2}}},
        {"a dear last frame", {1, 1, 1, 100}, 3, {{0, 2}, {2, 1}, {3, 1}}},
        {"as many parts as frames", {5, 1, 9}, 3, {{0, 1}, {1, 1}, {2, 1}}},
        {"one part", {1, 2, 3}, 1, {{0, 3}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(static_cast<int>(c.expected.size()), c.parts) << c.what;
        for (int k = 0; k < c.parts; ++k) {
            FrameRange range;
            ASSERT_EQ(capture::costPartFrames(c.costs, k, c.parts, range), "") << c.what;
            EXPECT_EQ(range.first, c.expected[k].first) << c.what << ", part " << k;
            EXPECT_EQ(range.count, c.expected[k].count) << c.what << ", part " << k;
        }
    }
}

TEST(VideoPartsTest, CostCutCoversEveryFrameOnceAndRefusesAsTheEqualCut) {
    // Long runs of a cheap and a dear scene, in many parts.
    std::vector<double> costs(5370, 9.2);
    // 360 frames at 9.2 are followed by 5010 at 38.0, so parts in the dear run hold far fewer
    // frames.
    std::fill(costs.begin() + 360, costs.end(), 38.0);
    for (const int parts : {1, 4, 16, 537}) {
        int next = 0;
        for (int k = 0; k < parts; ++k) {
            FrameRange range;
            ASSERT_EQ(capture::costPartFrames(costs, k, parts, range), "");
            EXPECT_EQ(range.first, next) << "part " << k << "/" << parts;
            EXPECT_GE(range.count, 1);
            next = range.first + range.count;
        }
        EXPECT_EQ(next, 5370) << parts << " parts";
    }
    FrameRange range{-7, -7};
    // Cost cuts refuse with the same wording as the equal cut, and they leave the range untouched
    // too.
    EXPECT_NE(capture::costPartFrames({1, 1}, 0, 3, range).find("2 frames cannot make 3 parts"),
              std::string::npos);
    EXPECT_NE(capture::costPartFrames({1, 1}, 2, 2, range), "");
    EXPECT_EQ(range.first, -7);
}

TEST(VideoPartsTest, PartArgumentReadsKOfN) {
    int k = -1, n = -1;
    ASSERT_EQ(capture::parsePartArgument("0/4", k, n), "");
    EXPECT_EQ(k, 0);
    EXPECT_EQ(n, 4);
    // The largest part count accepted is 100000; "0/100001" below is refused.
    ASSERT_EQ(capture::parsePartArgument("99999/100000", k, n), "");
    EXPECT_EQ(k, 99999);
    // Rejects k not below n, n of 0, signs, surrounding spaces, hex, missing numbers and extra
    // slashes.
    for (const char* bad : {"4/4", "5/4", "x", "1", "/4", "1/", "-1/4", "+1/4", " 1/4", "1/4 ",
                            "1/0", "0/100001", "1/4/2", "0x1/4"}) {
        k = n = -1;
        const std::string error = capture::parsePartArgument(bad, k, n);
        EXPECT_NE(error, "") << bad;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // A refusal leaves k and n unwritten.
        EXPECT_EQ(k, -1) << bad;
    }
}

// Part 1 of 3, first frame 61, 61 frames, 30 fps, 160x90, ffv1 at crf 23. The build ends in + and
// the renderer holds spaces, commas and parentheses, to test free text in the tag.
PartInfo sampleInfo() {
    // 0.1 and 6.1 have no exact binary form: the tag must carry every bit.
    return {1,
            3,
            61,
            61,
            30,
            160,
            90,
            0.1,
            6.1,
            "ffv1",
            23,
            "0123abcd+",
            "llvmpipe (LLVM 15.0.6, 256 bits)"};
}

TEST(VideoPartsTest, TagRoundTripsEveryBit) {
    const PartInfo info = sampleInfo();
    PartInfo back;
    ASSERT_TRUE(capture::parsePartInfo(capture::formatPartInfo(info), back));
    // Formatting the parsed result gives the same text, so no field is lost or rounded.
    EXPECT_EQ(capture::formatPartInfo(back), capture::formatPartInfo(info));
    EXPECT_EQ(back.from, info.from);
    EXPECT_EQ(back.to, info.to);
    EXPECT_EQ(back.codec, "ffv1");
    EXPECT_EQ(back.build, "0123abcd+");
    EXPECT_EQ(back.renderer, "llvmpipe (LLVM 15.0.6, 256 bits)");
}

TEST(VideoPartsTest, TagKeepsARendererNameWithItsSeparatorsAsSpaces) {
    PartInfo info = sampleInfo();
    info.renderer = "GPU;x=1";
    PartInfo back;
    ASSERT_TRUE(capture::parsePartInfo(capture::formatPartInfo(info), back));
    // The tag is made of ;-separated key=value pairs, so those characters in a renderer name
    // become spaces instead of causing a refusal.
    EXPECT_EQ(back.renderer, "GPU x 1");
    EXPECT_EQ(back.crf, 23);
}

TEST(VideoPartsTest, TagOfAnOlderBuildHasNoBuild) {
    PartInfo info = sampleInfo();
    info.build.clear();
    info.renderer.clear();
    const std::string text = capture::formatPartInfo(info);
    // An empty build or renderer leaves its key out entirely, and parsing still succeeds.
    EXPECT_EQ(text.find("build"), std::string::npos);
    EXPECT_EQ(text.find("renderer"), std::string::npos);
    PartInfo back;
    ASSERT_TRUE(capture::parsePartInfo(text, back));
    EXPECT_EQ(back.build, "");
}

TEST(VideoPartsTest, TagRefusesAnythingElse) {
    const std::string good = capture::formatPartInfo(sampleInfo());
    auto replaced = [&good](const std::string& field, const std::string& by) {
        std::string text = good;
        const size_t at = text.find(field);
        return text.replace(at, field.size(), by);
    };
    // The parser refuses empty and partial text, repeated or unknown keys, and k not below N. It
    // also refuses fps of 0 or 9999, a negative to, a from moved past to, bad numbers, an empty
    // codec and a negative width. A build key that is present but empty, or that holds a space or
    // =, is refused as well.
    for (const std::string& bad :
         {std::string(), std::string("k=1"), good + ";k=1", good + ";extra=1",
          replaced("k=1", "k=3"), replaced("fps=30", "fps=0"), replaced("fps=30", "fps=9999"),
          replaced("to=", "to=-"), replaced("from=", "from=9"), replaced("frames=61", "frames=x"),
          replaced("codec=ffv1", "codec="), replaced("width=160", "width=-160"),
          replaced("build=0123abcd+", "build="), replaced("build=0123abcd+", "build=a b"),
          replaced("build=0123abcd+", "build=a=b"), good + ";build=x"}) {
        PartInfo info;
        EXPECT_FALSE(capture::parsePartInfo(bad, info)) << bad;
    }
}

// The three parts of 6 s at 30 fps (180 frames), as ffprobe would find them.
std::vector<ProbedPart> completeSet() {
    std::vector<ProbedPart> parts;
    for (int k = 0; k < 3; ++k) {
        ProbedPart part;
        part.path = "part-" + std::to_string(k) + ".mkv";
        part.found = part.readable = part.tagged = true;
        // Part k starts at frame 60k with 60 frames, so the three parts cover 0 to 179 and share
        // every other field.
        part.info = {k,     3,     60 * k, 60, 30,         160,       90,
                     150.0, 156.0, "ffv1", 23, "0123abcd", "llvmpipe"};
        part.framesInFile = 60;
        parts.push_back(part);
    }
    return parts;
}

TEST(VideoPartsTest, JoinTakesACompleteSetInAnyOrder) {
    std::vector<ProbedPart> parts = completeSet();
    // Reversing and swapping gives the order 1, 2, 0; the plan lists paths by part index.
    std::reverse(parts.begin(), parts.end());
    std::swap(parts[0], parts[1]);
    JoinPlan plan;
    ASSERT_EQ(capture::planJoin(parts, plan), "");
    EXPECT_EQ(plan.paths, (std::vector<std::string>{"part-0.mkv", "part-1.mkv", "part-2.mkv"}));
    EXPECT_EQ(plan.whole.frames, 180);
    EXPECT_EQ(plan.whole.firstFrame, 0);
    EXPECT_EQ(plan.whole.from, 150.0);
}

TEST(VideoPartsTest, JoinTakesPartsOfUnequalLengthsThatFollowOn) {
    std::vector<ProbedPart> parts = completeSet();
    // 100, 50 and 30 frames: a cut by cost.
    const int firsts[] = {0, 100, 150};
    const int counts[] = {100, 50, 30};
    for (int k = 0; k < 3; ++k) {
        parts[k].info.firstFrame = firsts[k];
        parts[k].info.frames = parts[k].framesInFile = counts[k];
    }
    JoinPlan plan;
    ASSERT_EQ(capture::planJoin(parts, plan), "");
    EXPECT_EQ(plan.whole.frames, 180);
}

TEST(VideoPartsTest, JoinNamesWhatIsWrongInOneLine) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<ProbedPart>&);
        const char* says;
    };
    // The reference for mismatches is part-0, and its value follows "not". An empty build reads
    // "(an older build)". A gap, a short end and an overrun are each blamed on the first part that
    // does not start or end where expected.
    const Case cases[] = {
        {"missing", [](auto& p) { p.erase(p.begin() + 1); }, "part 1)"},
        {"duplicate",
         [](auto& p) {
             // Part 2 is lost as well here, but the duplicate of part 1 is what the message names.
             p[2] = p[1];
             p[2].path = "copy.mkv";
         },
         "copy.mkv and part-1.mkv are both part 1/3"},
        {"other size", [](auto& p) { p[1].info.width = 320; },
         "part-1.mkv does not match part-0.mkv (size 320x90, not 160x90)"},
        {"other fps", [](auto& p) { p[2].info.fps = 25; },
         "part-2.mkv does not match part-0.mkv (fps 25, not 30)"},
        {"other span", [](auto& p) { p[2].info.to = 157; }, "part-2.mkv does not match"},
        {"other build", [](auto& p) { p[1].info.build = "feedbeef"; },
         "part-1.mkv does not match part-0.mkv (build feedbeef, not 0123abcd)"},
        {"an older build", [](auto& p) { p[2].info.build.clear(); },
         "part-2.mkv does not match part-0.mkv (build (an older build), not 0123abcd)"},
        {"other count", [](auto& p) { p[0].info.parts = 4; },
         "part-1.mkv does not match part-0.mkv (N 3, not 4)"},
        {"cut short", [](auto& p) { p[1].framesInFile = 41; },
         "part-1.mkv is cut short: it holds 41 of its 60 frames"},
        {"unreadable", [](auto& p) { p[0].readable = false; }, "cannot read part-0.mkv"},
        {"no file", [](auto& p) { p[2].found = false; }, "no part part-2.mkv: no such file"},
        {"untagged", [](auto& p) { p[2].tagged = false; }, "part-2.mkv is not a part"},
        {"wrong range", [](auto& p) { p[1].info.firstFrame = 59; },
         "part-1.mkv does not hold the frames of part 1/3"},
        {"a gap", [](auto& p) { p[1].info.frames = p[1].framesInFile = 59; },
         "part-2.mkv does not hold the frames of part 2/3"},
        {"short of the end", [](auto& p) { p[2].info.frames = p[2].framesInFile = 59; },
         "part-2.mkv does not hold the frames of part 2/3"},
        {"past the end", [](auto& p) { p[2].info.frames = p[2].framesInFile = 61; },
         "part-2.mkv does not hold the frames of part 2/3"},
        {"a folder",
         [](auto& p) {
             p[1].folder = true;
             p[1].found = false;
         },
         "part-1.mkv is a folder, not a part"},
        {"a cut-short container", [](auto& p) { p[0].cutShort = true; },
         "part-0.mkv is cut short (it ends inside its container)"},
    };
    for (const Case& c : cases) {
        std::vector<ProbedPart> parts = completeSet();
        c.spoil(parts);
        JoinPlan plan;
        const std::string error = capture::planJoin(parts, plan);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
        // Any refusal leaves the plan's paths empty, so a caller cannot join a partial set.
        EXPECT_TRUE(plan.paths.empty()) << c.what;
    }
}

}  // namespace
