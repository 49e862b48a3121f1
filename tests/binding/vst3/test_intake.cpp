// Parameter change intake through process: which point of which queue reaches the engine, and
// when. Each case runs blocks through the module and through the reference engine, which gets
// exactly the listed parameter calls before and after each block; the outputs must agree to the
// bit, and the saved state must hold the last value of each parameter.
#include "host_module.h"

#include <cmath>
#include <limits>

namespace
{

// The cases pair these ids with the engine indices 0, 1 and 2 in this order. runCase does not
// translate between the two, so the id in a queuePlan and the index in its engineCall have to be
// kept in step by hand.
constexpr Vst3_ParamID kDrive = 0x74888aca;
constexpr Vst3_ParamID kTone = 0x4c2d6af2;
constexpr Vst3_ParamID kVolume = 0x06dc463a;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What runCase builds one hostParamQueue from. The cases fill it by position, so field order
// matters: {kDrive, {{0, 0.9}}, INT32_MIN, 0} keeps the queue's own point count and makes
// getPoint(0) fail.
struct queuePlan
{
    Vst3_ParamID id;
    std::vector<hostParamPoint> points;
    int32_t countOverride = INT32_MIN; // else getPointCount answers this
    int32_t failPoint = -1;            // getPoint of this index fails
    bool null = false;                 // a null entry in the change list
};

// A parameter call the reference engine gets. The index also addresses the three expected values
// in runCase, so it must be 0 to 2. The value is the plain one, not the host's normalized one: a
// point of 0.5 is written here as 50.
struct engineCall
{
    size_t index;
    float value;
};

// One process call and its expected effect. The lists before and after are written out by hand;
// nothing derives them from the queues, so a case states the intake rule independently of the
// module.
struct blockPlan
{
    int32_t n;
    std::vector<queuePlan> queues;
    std::vector<engineCall> before; // what the engine must get ahead of the block
    std::vector<engineCall> after;  // and after it
    bool nullChanges = false;       // inputParameterChanges is null
    // INT32_MIN keeps the list's own count. With 0 or -2 the queues are still in the list, which
    // shows that the module goes by the count it is told.
    int32_t changesCountOverride = INT32_MIN;
};

// Blocks that run in order on one processor and one reference engine, so each starts from what the
// last one left. Cases end with a plain block because a call listed in after can show in the
// samples only from the following block on.
struct intakeCase
{
    const char* what;
    std::vector<blockPlan> blocks;
};

// Feeds the same input to the module and to the reference, giving the reference its calls by hand,
// and keeps the last value per parameter for the check of the saved state at the end.
void runCase(const intakeCase& c)
{
    SCOPED_TRACE(c.what);
    hostProcessor p;
    p.start();
    referenceEngine ref;
    ref.activate(48000.0f);
    // The values of an instance that got no change. A case whose points are all dropped must still
    // save exactly these.
    std::array<float, 3> expected{0.0f, 50.0f, 100.0f};
    // Each block takes the next seed. It is incremented as the block is built, so the failure
    // message prints seed - 1: the first block is reported as 1.
    uint32_t seed = 1;
    for (const blockPlan& b : c.blocks)
    {
        std::vector<hostParamQueue> queues;
        queues.reserve(b.queues.size());
        for (const queuePlan& q : b.queues)
        {
            hostParamQueue& h = queues.emplace_back();
            h.id = q.id;
            h.points = q.points;
            h.overrideCount = q.countOverride != INT32_MIN;
            h.count = q.countOverride;
            h.failPoint = q.failPoint;
        }
        hostParamChanges changes;
        // The list takes pointers into the vector, so they are collected only after all queues are
        // in place; growth during the first loop could have moved them. A null plan still has its
        // queue built, but the list gets a null entry in that position.
        for (size_t i = 0; i < b.queues.size(); ++i)
        {
            changes.queues.push_back(b.queues[i].null ? nullptr : queues[i].queue());
        }
        changes.overrideCount = b.changesCountOverride != INT32_MIN;
        changes.count = b.changesCountOverride;
        hostBlock block(b.n, seed++, b.nullChanges ? nullptr : changes.changes());
        ASSERT_EQ(p.process(block.data), Vst3_kResultOk);

        // The module has already run both of its passes. The reference is a separate object, so
        // only its own order counts: calls before, the samples, calls after.
        for (const engineCall& e : b.before)
        {
            ref.set(e.index, e.value);
            // A later call for the same index replaces the earlier one: two Drive queues with 0.1
            // and 0.2 leave 20.
            expected[e.index] = e.value;
        }
        const std::vector<float> want = ref.process(block.in);
        for (const engineCall& e : b.after)
        {
            ref.set(e.index, e.value);
            expected[e.index] = e.value;
        }
        EXPECT_SAME_SAMPLES(block.out, want) << "block " << seed - 1;
        for (float x : block.out)
        {
            // Two outputs holding the same NaN could still agree with each other, so finiteness is
            // asked for separately.
            ASSERT_TRUE(std::isfinite(x));
        }
        for (const hostParamQueue& q : queues)
        {
            EXPECT_EQ(q.addPointCalls, 0) << "the input queues are only read";
        }
        EXPECT_EQ(changes.addCalls, 0);
    }
    // Read once after the last block. It covers stored values as well as sound, and the floats
    // must match exactly.
    EXPECT_EQ(p.saved(), expected);
}

} // namespace

// The pass before the block takes the first point only if its offset is 0; the pass after takes
// the last point only if its offset is above 0. So Volume at 0, 64 and 128 gives 20 before and 70
// after, and a lone point is taken by one pass, not both.
TEST(Intake, FirstPointBeforeTheBlockLastPointAfterIt)
{
    // In the last case the fourth block repeats the 0.3 that the third one left, so no engine call
    // is listed for it.
    const intakeCase cases[] = {
        {"Drive at offset 0: applied before the block, the pass after ignores it",
         {{64, {{kDrive, {{0, 0.5}}}}, {{0, 50.0f}}, {}}, {64, {}, {}, {}}}},
        {"Tone at offset 100: ignored before the block, applied after it",
         {{128, {{kTone, {{100, 0.8}}}}, {}, {{1, 80.0f}}}, {64, {}, {}, {}}}},
        {"Volume at 0, 64, 128: the first before, the last after, the middle never",
         {{192, {{kVolume, {{0, 0.2}, {64, 0.5}, {128, 0.7}}}}, {{2, 20.0f}}, {{2, 70.0f}}},
          {64, {}, {}, {}}}},
        {"a single point after offset 0 counts as the last point",
         {{64, {{kDrive, {{3, 0.4}}}}, {}, {{0, 40.0f}}}, {64, {}, {}, {}}}},
        {"a first point after offset 0 is not taken before the block",
         {{64, {{kTone, {{1, 0.1}, {2, 0.3}}}}, {}, {{1, 30.0f}}}, {64, {}, {}, {}}}},
        {"several parameters in one block",
         {{96,
           {{kDrive, {{0, 0.25}}}, {kTone, {{0, 0.75}}}, {kVolume, {{32, 0.5}}}},
           {{0, 25.0f}, {1, 75.0f}},
           {{2, 50.0f}}},
          {64, {}, {}, {}}}},
        {"two queues of one parameter are taken in queue order",
         {{64, {{kDrive, {{0, 0.1}}}, {kDrive, {{0, 0.2}}}}, {{0, 10.0f}, {0, 20.0f}}, {}},
          {64, {}, {}, {}}}},
        {"a block of zero samples still runs both passes",
         {{0, {{kDrive, {{0, 0.3}, {5, 0.6}}}}, {{0, 30.0f}}, {{0, 60.0f}}}, {64, {}, {}, {}}}},
        {"a value in every block",
         {{32, {{kTone, {{0, 0.1}}}}, {{1, 10.0f}}, {}},
          {32, {{kTone, {{0, 0.2}}}}, {{1, 20.0f}}, {}},
          {32, {{kTone, {{16, 0.3}}}}, {}, {{1, 30.0f}}},
          {32, {{kTone, {{0, 0.3}}}}, {}, {}},
          {32, {}, {}, {}}}},
    };
    for (const intakeCase& c : cases)
    {
        runCase(c);
    }
}

TEST(Intake, ValuesAreMappedSnappedAndClamped)
{
    // The expected 12.3 is multiplied in double and rounded to float once. Working in float from
    // the start could differ in the last bit, which the exact comparisons would report.
    const intakeCase cases[] = {
        {"1.7 stores 100, -0.2 stores 0",
         {{64, {{kDrive, {{0, 1.7}}}, {kTone, {{0, -0.2}}}}, {{0, 100.0f}, {1, 0.0f}}, {}},
          {64, {}, {}, {}}}},
        {"infinities clamp to the ends",
         {{64, {{kVolume, {{0, -kInf}}}, {kDrive, {{0, kInf}}}}, {{2, 0.0f}, {0, 100.0f}}, {}},
          {64, {}, {}, {}}}},
        {"0.123 stores 12.3, rounded to float",
         {{64, {{kTone, {{0, 0.123}}}}, {{1, static_cast<float>(100.0 * 0.123)}}, {}},
          {64, {}, {}, {}}}},
    };
    for (const intakeCase& c : cases)
    {
        runCase(c);
    }
}

// A point whose value is not a number is dropped: nothing is stored and the engine keeps the
// value it had (a NaN target would make every later output sample NaN).
TEST(Intake, NotANumberPointIsSkipped)
{
    // A NaN compares false with every bound, so clamping alone need not stop it as it does the
    // infinities. In the second case 0.5 is taken before the block and the NaN after it is
    // dropped, which leaves Volume at 50.
    const intakeCase cases[] = {
        {"NaN at offset 0", {{64, {{kDrive, {{0, kNaN}}}}, {}, {}}, {64, {}, {}, {}}}},
        {"NaN as the last point",
         {{64, {{kVolume, {{0, 0.5}, {8, kNaN}}}}, {{2, 50.0f}}, {}}, {64, {}, {}, {}}}},
        {"NaN beside a good value",
         {{64, {{kTone, {{0, -kNaN}}}, {kDrive, {{0, 0.75}}}}, {{0, 75.0f}}, {}},
          {64, {}, {}, {}}}},
    };
    for (const intakeCase& c : cases)
    {
        runCase(c);
    }
}

TEST(Intake, QueuesThatAreSkipped)
{
    // Skipping concerns one queue or one point, not the whole list. Where getPoint fails for
    // Tone's index 1, the pass before has already taken index 0, so 10 stays; the null entry does
    // not keep the Tone queue behind it from giving 90.
    const intakeCase cases[] = {
        {"a parameter id that is not in the table",
         {{64, {{0x12345678u, {{0, 0.3}}}, {0u, {{0, 0.3}}}, {0xFFFFFFFFu, {{0, 0.3}}}}, {}, {}},
          {64, {}, {}, {}}}},
        {"a null queue, then a good one",
         {{64, {{kDrive, {{0, 0.9}}, INT32_MIN, -1, true}, {kTone, {{0, 0.9}}}}, {{1, 90.0f}}, {}},
          {64, {}, {}, {}}}},
        {"queues without points",
         {{64, {{kDrive, {}}, {kTone, {{0, 0.9}}, 0}, {kVolume, {{0, 0.9}}, -4}}, {}, {}},
          {64, {}, {}, {}}}},
        {"getPoint fails",
         {{64,
           {{kDrive, {{0, 0.9}}, INT32_MIN, 0}, {kTone, {{0, 0.1}, {9, 0.2}}, INT32_MIN, 1}},
           {{1, 10.0f}},
           {}},
          {64, {}, {}, {}}}},
        {"no change list", {{64, {{kDrive, {{0, 0.9}}}}, {}, {}, true}, {64, {}, {}, {}}}},
        {"a change list that counts no queues",
         {{64, {{kDrive, {{0, 0.9}}}}, {}, {}, false, 0},
          {64, {{kDrive, {{0, 0.9}}}}, {}, {}, false, -2},
          {64, {}, {}, {}}}},
    };
    for (const intakeCase& c : cases)
    {
        runCase(c);
    }
}

// Each queue's point is read once per pass, and only the one the pass may take.
TEST(Intake, ReadsOnePointPerQueueAndPass)
{
    hostProcessor p;
    p.start();
    // Of three points, the pass before the block asks for index 0 and the pass after it for index
    // 2, the count less one. Index 1 is not requested, and the single queue is fetched once in
    // each pass.
    hostParamQueue q(kVolume, {{0, 0.1}, {5, 0.2}, {9, 0.3}});
    hostParamChanges changes({&q});
    hostBlock b(16, 1, changes.changes());
    p.process(b.data);
    EXPECT_EQ(q.pointsRead, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(changes.queuesRead, (std::vector<int32_t>{0, 0}));
}
