// Hit boxes, the hit rules with their points and effects, and the order of check_player_hits.
#include "actors_fixture.h"

namespace {

// Checks single collisions through hit_test, then whole passes of check_player_hits over the
// global pools. The first tests build a hitter and a target by hand and read back the lives, along
// with the score, stock and effect records that a hit changes. The later ones put actors in pool
// slots around a ship at (100, 200); which slots lose life shows the order of the tests within a
// pass. All of that state is global, so SetUp clears it before each test, and loops that compare
// totals reset or set it again for each case.
class HitTest : public ::testing::Test {
   protected:
    void SetUp() override { reset_actor_state(); }
};

// The value hit_test should return also fixes the lives: both actors start at life 1 under
// HIT_ONCE, so a hit must leave 0 on both sides and a miss 1.
struct BoxCase {
    const char* what;
    Actor hitter;
    Actor target;
    int hit;
};

// Margins are added before truncating. The enemy at x -5.5 ends at -5.5 + 4 + 24 = 22.5, cut to
// 22; cutting x first would give -5 + 28 = 23, and the actor starting at 22 would hit. Rounding to
// nearest would fail too: 139.99 would become 140 and miss the ship.
TEST_F(HitTest, HitBoxesOverlapStrictlyAfterTruncation) {
    // The ship at (100, 200) has the box 108..140 x 206..226; an enemy's box is inset by 4.
    const BoxCase cases[] = {
        {"left 143.9 truncates to 143", ship_at(100, 200), enemy_at(139.9f, 200), 0},
        {"left 139 overlaps", ship_at(100, 200), enemy_at(135, 200), 1},
        {"left 140 only touches", ship_at(100, 200), enemy_at(136, 200), 0},
        {"left 139.99 truncates into the ship", ship_at(100, 200), enemy_at(135.99f, 200), 1},
        {"right 108.5 truncates onto the ship's left", ship_at(100, 200), enemy_at(80.5f, 200), 0},
        {"right 109 overlaps", ship_at(100, 200), enemy_at(81, 200), 1},
        {"top 226 only touches", ship_at(100, 200), enemy_at(120, 222), 0},
        {"top 225 overlaps", ship_at(100, 200), enemy_at(120, 221.5f), 1},
        {"bottom 206 only touches", ship_at(100, 200), enemy_at(120, 178), 0},
        {"bottom 207 overlaps", ship_at(100, 200), enemy_at(120, 179), 1},
        // An enemy at x -5.5 has the box -1..22: trunc(-1.5) is -1, not -2.
        {"negative left truncates toward zero", make_actor(-3, 0, 2, 32, 2, 32), enemy_at(-5.5f, 0),
         0},
        {"negative left still overlaps at -1", make_actor(-3, 0, 3, 32, 3, 32), enemy_at(-5.5f, 0),
         1},
        {"right 22.5 truncates to 22", make_actor(22, 0, 8, 32, 8, 32), enemy_at(-5.5f, 0), 0},
        {"right 22 overlaps from 21", make_actor(21, 0, 8, 32, 8, 32), enemy_at(-5.5f, 0), 1},
    };
    for (const BoxCase& c : cases) {
        // hit_test writes the lives of both actors, so each case works on copies of the const
        // entry. Score and effects carry over between cases and are not compared here.
        Actor hitter = c.hitter;
        Actor target = c.target;
        EXPECT_EQ(hit_test(hitter, target), c.hit) << c.what;
        EXPECT_EQ(target.life, c.hit ? 0 : 1) << c.what;
        EXPECT_EQ(hitter.life, c.hit ? 0 : 1) << c.what;
    }
}

// Lives are listed for both sides because each actor's own rule decides its own loss: HIT_ONCE
// drops to 0, HIT_COUNTED loses one, the other rules lose nothing.
struct RuleCase {
    const char* what;
    int32_t hitter_rule, hitter_life;
    int32_t target_rule, target_life;
    int32_t hitter_after, target_after;
    bool destroyed;  // blast, 50 points
    // Set only where a counted target still has life left; one that reaches 0 gets the blast
    // instead.
    bool flashed;
};

TEST_F(HitTest, RulesDamageBothSidesAndScoreOnlyDestroyedTargets) {
    const RuleCase cases[] = {
        {"once on once", HIT_ONCE, 1, HIT_ONCE, 1, 0, 0, true, false},
        {"counted target survives and flashes", HIT_ONCE, 1, HIT_COUNTED, 3, 0, 2, false, true},
        {"counted target's last life", HIT_ONCE, 1, HIT_COUNTED, 1, 0, 0, true, false},
        {"solid target is untouched", HIT_ONCE, 1, HIT_SOLID, 1, 0, 1, false, false},
        {"unknown rule acts as solid", HIT_ONCE, 1, 7, 1, 0, 1, false, false},
        {"counted hitter loses one", HIT_COUNTED, 2, HIT_ONCE, 1, 1, 0, true, false},
        {"solid hitter is untouched", HIT_SOLID, 5, HIT_ONCE, 1, 5, 0, true, false},
        {"none hitter is untouched", HIT_NONE, 5, HIT_ONCE, 1, 5, 0, true, false},
    };
    for (const RuleCase& c : cases) {
        // Points and effects are compared in every case, so leftovers would count against the next
        // one, for instance a score of 100 instead of 50.
        reset_actor_state();
        Actor hitter = player_shot_at(100, 100);
        hitter.hit_rule = c.hitter_rule;
        hitter.life = c.hitter_life;
        // The shot's box 108..156 x 102..114 meets the body's 114..162 x 94..142, so the rules
        // alone decide the outcome. The fractional corner shows that effects take the target's
        // position untruncated.
        Actor target = boss_body_at(90.5f, 70.25f, c.target_life);
        target.hit_rule = c.target_rule;

        EXPECT_EQ(hit_test(hitter, target), 1) << c.what;
        EXPECT_EQ(hitter.life, c.hitter_after) << c.what;
        EXPECT_EQ(target.life, c.target_after) << c.what;
        EXPECT_EQ(score, c.destroyed ? 50 : 0) << c.what;
        EXPECT_EQ(extend_points, c.destroyed ? 50 : 0) << c.what;
        EXPECT_EQ(small_blast.life, c.destroyed ? 16 : 0) << c.what;
        if (c.destroyed) {
            EXPECT_EQ(small_blast.x, 90.5f) << c.what;
            EXPECT_EQ(small_blast.y, 70.25f) << c.what;
        }
        EXPECT_EQ(hit_flash.life, c.flashed ? 4 : 0) << c.what;
        if (c.flashed) {
            EXPECT_EQ(hit_flash.x, 90.5f) << c.what;
            EXPECT_EQ(hit_flash.y, 70.25f) << c.what;
            // The flash has the size of the whole picture, not of the 48 x 48 hit box.
            EXPECT_EQ(hit_flash.width, 96) << c.what;
            EXPECT_EQ(hit_flash.height, 96) << c.what;
        }
    }
}

TEST_F(HitTest, BoxesApartChangeNothing) {
    Actor hitter = ship_at(0, 0);
    Actor target = boss_body_at(300, 300, 1);
    EXPECT_EQ(hit_test(hitter, target), 0);
    EXPECT_EQ(hitter.life, 1);
    EXPECT_EQ(target.life, 1);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(small_blast.life, 0);
}

TEST_F(HitTest, EveryThousandExtendPointsGiveOneStock) {
    struct {
        int32_t extend_before, extend_after, stock_after;
    } const cases[] = {{900, 950, 3}, {950, 0, 4}, {980, 30, 4}};
    for (const auto& c : cases) {
        // Destroying the enemy adds 50 to both counters. 950 becomes 1000, which gives one stock
        // and leaves 0; 980 becomes 1030 and the 30 over is kept. The thousand comes off
        // extend_points alone, so score still ends at 1050.
        extend_points = c.extend_before;
        special_stock = 3;
        score = 1000;
        Actor shot = player_shot_at(100, 100);
        Actor enemy = enemy_at(120, 95);
        ASSERT_EQ(hit_test(shot, enemy), 1);
        EXPECT_EQ(extend_points, c.extend_after) << c.extend_before;
        EXPECT_EQ(special_stock, c.stock_after) << c.extend_before;
        EXPECT_EQ(score, 1050) << c.extend_before;
    }
}

class PlayerHitsTest : public HitTest {
   protected:
    void SetUp() override {
        // The base SetUp zeroes player, so the ship must be placed after it; the other way round
        // it would have life 0.
        HitTest::SetUp();
        player = ship_at(100, 200);
    }
};

TEST_F(PlayerHitsTest, NothingTouchingReportsNoHit) {
    enemies[0] = enemy_at(400, 50);
    enemy_shots[0] = enemy_shot_at(10, 10);
    player_shots[0] = player_shot_at(300, 300);
    EXPECT_EQ(check_player_hits(), 0);
    EXPECT_EQ(enemies[0].life, 1);
    EXPECT_EQ(enemy_shots[0].life, 1);
    EXPECT_EQ(player_shots[0].life, 1);
}

TEST_F(PlayerHitsTest, ShipAgainstAnEnemyEndsThePassAtOnce) {
    enemies[3] = enemy_at(120, 200);             // on the ship
    player_shots[0] = player_shot_at(100, 210);  // also on that enemy
    enemies[7] = enemy_at(400, 100);
    player_shots[1] = player_shot_at(390, 105);  // on enemy 7, never tested
    enemy_shots[0] = enemy_shot_at(110, 210);    // on the ship, never tested

    // The ship is tested against enemy 3 before shot 0 is, and its hit returns 1 at once. Shot 0
    // therefore stays unspent, although its box 108..156 x 212..224 overlaps enemy 3's 124..148 x
    // 204..228.
    EXPECT_EQ(check_player_hits(), 1);
    EXPECT_EQ(player.life, 0);
    EXPECT_EQ(enemies[3].life, 0);  // the ship destroys what it touches
    EXPECT_EQ(score, 50);
    EXPECT_EQ(player_shots[0].life, 1);
    EXPECT_EQ(enemies[7].life, 1);
    EXPECT_EQ(player_shots[1].life, 1);
    EXPECT_EQ(enemy_shots[0].life, 1);
}

TEST_F(PlayerHitsTest, AShotIsUsedUpByTheFirstEnemyItHits) {
    enemies[0] = enemy_at(400, 100);
    enemies[1] = enemy_at(410, 100);
    player_shots[2] = player_shot_at(390, 105);
    // The shot's span 398..446 covers both enemies, 404..428 and 414..438. Enemy 0 comes first and
    // takes the shot, whose life of 0 then keeps it from enemy 1.
    EXPECT_EQ(check_player_hits(), 0);
    EXPECT_EQ(enemies[0].life, 0);
    EXPECT_EQ(enemies[1].life, 1);
    EXPECT_EQ(player_shots[2].life, 0);
    EXPECT_EQ(score, 50);
}

TEST_F(PlayerHitsTest, ShotsLeftOverAfterTheBossDiesFlyOn) {
    // SetUp leaves both sound handles at -1, so a test that counts sounds has to load them after
    // it.
    count_effect_sounds();
    enemies[0] = boss_body_at(452, 152, 1);
    player_shots[0] = player_shot_at(440, 190);
    player_shots[1] = player_shot_at(440, 200);
    // Both shots overlap the body's box 476..524 x 176..224. Shot 0 takes the last life, and an
    // enemy at life 0 is not tested against the remaining shots.
    EXPECT_EQ(check_player_hits(), 0);
    EXPECT_EQ(enemies[0].life, 0);
    EXPECT_EQ(player_shots[0].life, 0);
    EXPECT_EQ(player_shots[1].life, 1);
    EXPECT_EQ(score, 50);
    EXPECT_EQ(SoundCount::blasts, 1);
    EXPECT_EQ(SoundCount::hits, 0);
}

TEST_F(PlayerHitsTest, OverlappingShotsEachTakeALifeFromTheBoss) {
    enemies[0] = boss_body_at(452, 152, 3);
    player_shots[0] = player_shot_at(440, 190);
    player_shots[5] = player_shot_at(440, 200);
    // With 3 lives the body outlasts shot 0, so the pass goes on to slot 5: 3 - 1 - 1 = 1. No
    // points are given while it lives.
    EXPECT_EQ(check_player_hits(), 0);
    EXPECT_EQ(enemies[0].life, 1);
    EXPECT_EQ(player_shots[0].life, 0);
    EXPECT_EQ(player_shots[5].life, 0);
    EXPECT_EQ(hit_flash.life, 4);
    EXPECT_EQ(score, 0);
}

TEST_F(PlayerHitsTest, SatellitesUseUpShotsAndNeverDie) {
    count_effect_sounds();
    enemies[1] = satellite_at(400, 100);
    player_shots[0] = player_shot_at(380, 100);
    EXPECT_EQ(check_player_hits(), 0);
    EXPECT_EQ(enemies[1].life, 1);
    EXPECT_EQ(player_shots[0].life, 0);
    EXPECT_EQ(score, 0);
    // A solid target starts neither effect, and so neither sound, yet it still costs the shot its
    // life.
    EXPECT_EQ(hit_flash.life, 0);
    EXPECT_EQ(small_blast.life, 0);
    EXPECT_EQ(SoundCount::blasts + SoundCount::hits, 0);
}

TEST_F(PlayerHitsTest, HitRuleNoneSkipsEnemiesAndPlayerShotsButNotEnemyShots) {
    enemies[0] = enemy_at(120, 200);  // on the ship
    enemies[0].hit_rule = HIT_NONE;
    enemies[1] = enemy_at(400, 100);
    player_shots[0] = player_shot_at(390, 105);
    player_shots[0].hit_rule = HIT_NONE;
    EXPECT_EQ(check_player_hits(), 0);
    EXPECT_EQ(enemies[0].life, 1);
    EXPECT_EQ(enemies[1].life, 1);
    EXPECT_EQ(player_shots[0].life, 1);

    enemy_shots[4] = enemy_shot_at(110, 210);
    enemy_shots[4].hit_rule = HIT_NONE;
    // The ship still has life 1 from the first call. An enemy shot with HIT_NONE is tested all the
    // same: its rule spares its own life, not the ship's.
    EXPECT_EQ(check_player_hits(), 1);
    EXPECT_EQ(enemy_shots[4].life, 1);  // its own rule leaves it in flight
    EXPECT_EQ(player.life, 0);
}

TEST_F(PlayerHitsTest, AnEnemyShotOnTheShipIsDestroyedForPoints) {
    enemy_shots[0] = enemy_shot_at(500, 10);
    enemy_shots[9] = enemy_shot_at(110.5f, 210.5f);
    // The ship is the hitter and the enemy shot the target, which is why points and a blast at the
    // shot's corner follow. The live shot in slot 0 misses and does not end the search.
    EXPECT_EQ(check_player_hits(), 1);
    EXPECT_EQ(enemy_shots[9].life, 0);
    EXPECT_EQ(enemy_shots[0].life, 1);
    EXPECT_EQ(score, 50);
    EXPECT_EQ(small_blast.life, 16);
    EXPECT_EQ(small_blast.x, 110.5f);
    EXPECT_EQ(small_blast.y, 210.5f);
}

TEST_F(PlayerHitsTest, FreeSlotsAreNeverTested) {
    enemies[0] = enemy_at(120, 200);
    // Life 0 marks a free slot, whatever position it still holds. Each of the three would hit if
    // tested: enemy 0 and the enemy shot lie on the ship, the player shot on enemy 1.
    enemies[0].life = 0;
    enemy_shots[0] = enemy_shot_at(110, 210);
    enemy_shots[0].life = 0;
    enemies[1] = enemy_at(400, 100);
    player_shots[0] = player_shot_at(390, 105);
    player_shots[0].life = 0;
    EXPECT_EQ(check_player_hits(), 0);
    EXPECT_EQ(enemies[1].life, 1);
    EXPECT_EQ(score, 0);
}

}  // namespace
