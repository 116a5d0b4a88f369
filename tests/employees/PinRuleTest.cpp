// The PIN's rule: only its Argon2id hash is kept and the PIN is wiped once compared; three
// wrong PINs make that one person wait a minute on the clock that never jumps, and nobody
// else. The clock is moved on by the test; it still runs by itself meanwhile (each hash
// takes a moment), so the boundaries are checked a few seconds to either side.

#include "employees/PinRule.h"
#include "platform/Clock.h"
#include "platform/PasswordHash.h"

#include <gtest/gtest.h>

namespace {

// Far more than a hash takes on a busy machine, far less than the minute.
constexpr qint64 kSlackMs = 5000;

class PinRuleTest : public ::testing::Test {
protected:
    void TearDown() override { Clock::ResetForTesting(); }

    static QByteArray hashOf(const char *pin)
    {
        QByteArray secret(pin);
        return PasswordHash::HashAndWipe(secret);
    }
    // A fresh buffer per try, as the pad hands one over.
    static TPinAttempts::Outcome check(TPinAttempts &attempts, int person, const QByteArray &hash, const char *pin)
    {
        QByteArray entry(pin);
        const TPinAttempts::Outcome outcome = attempts.Check(person, hash, entry);
        EXPECT_TRUE(entry.isEmpty()) << "the PIN was not wiped";
        return outcome;
    }
};

struct FormCase {
    const char *pin;
    bool wellFormed;
};

}  // namespace

TEST(PinRuleForm, FourToEightDigitsOnly)
{
    const FormCase cases[] = {
        {"", false},      {"123", false},    {"1234", true},      {"00000000", true}, {"123456789", false}, {"12a4", false},
        {" 1234", false}, {"1234\n", false}, {"１２３４", false}, {"-123", false},    {"9876543", true},
    };
    for (const FormCase &c : cases)
        EXPECT_EQ(PinRule::WellFormed(QByteArray(c.pin)), c.wellFormed) << c.pin;
}

TEST_F(PinRuleTest, HashVerifiesOnlyItsPinAndWipesWhatItWasGiven)
{
    QByteArray pin("4711");
    const QByteArray hash = PasswordHash::HashAndWipe(pin);
    EXPECT_TRUE(pin.isEmpty());
    EXPECT_TRUE(hash.startsWith("$argon2id$"));
    EXPECT_FALSE(hash.contains("4711"));
    EXPECT_NE(hash, hashOf("4711"));  // a salt of its own

    for (const auto &[entry, right] : {std::pair{"4711", true}, {"4712", false}, {"47110", false}, {"", false}}) {
        QByteArray typed(entry);
        EXPECT_EQ(PasswordHash::VerifyAndWipe(hash, typed), right) << entry;
        EXPECT_TRUE(typed.isEmpty());
    }
    // No hash at all (a person without PIN) never matches anything.
    QByteArray typed("4711");
    EXPECT_FALSE(PasswordHash::VerifyAndWipe(QByteArray(), typed));
}

TEST_F(PinRuleTest, ThreeWrongMakeThatPersonWaitAMinuteAndNobodyElse)
{
    Clock::ResetForTesting();
    const QByteArray anna = hashOf("1234");
    const QByteArray bert = hashOf("5678");
    TPinAttempts attempts;

    EXPECT_EQ(check(attempts, 1, anna, "1111"), TPinAttempts::Outcome::Wrong);
    EXPECT_EQ(check(attempts, 1, anna, "2222"), TPinAttempts::Outcome::Wrong);
    EXPECT_EQ(attempts.WrongInARow(1), 2);
    EXPECT_EQ(check(attempts, 1, anna, "3333"), TPinAttempts::Outcome::Waiting);
    EXPECT_GT(attempts.WaitLeftMs(1), TPinAttempts::WaitMs - kSlackMs);

    // During the wait even the right PIN is not taken ...
    Clock::AdvanceForTesting(30000);
    EXPECT_EQ(check(attempts, 1, anna, "1234"), TPinAttempts::Outcome::Waiting);
    EXPECT_GT(attempts.WaitLeftMs(1), 30000 - kSlackMs);
    EXPECT_LE(attempts.WaitLeftMs(1), 30000);
    // ... while another person goes on as ever, right and wrong.
    EXPECT_EQ(attempts.WaitLeftMs(2), 0);
    EXPECT_EQ(check(attempts, 2, bert, "0000"), TPinAttempts::Outcome::Wrong);
    EXPECT_EQ(check(attempts, 2, bert, "5678"), TPinAttempts::Outcome::Right);
    EXPECT_EQ(attempts.WrongInARow(2), 0);

    // Shortly before the minute is over it still waits; then the right PIN counts.
    Clock::AdvanceForTesting(30000 - 2 * kSlackMs);
    EXPECT_EQ(check(attempts, 1, anna, "1234"), TPinAttempts::Outcome::Waiting);
    Clock::AdvanceForTesting(2 * kSlackMs);
    EXPECT_EQ(attempts.WaitLeftMs(1), 0);
    EXPECT_EQ(check(attempts, 1, anna, "1234"), TPinAttempts::Outcome::Right);
}

TEST_F(PinRuleTest, NoLockOutForGoodAndARightPinStartsTheCountAfresh)
{
    Clock::ResetForTesting();
    const QByteArray hash = hashOf("24680");
    TPinAttempts attempts;
    // Three rounds of three wrong: each ends in one minute, never in more.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(check(attempts, 7, hash, "1111"), TPinAttempts::Outcome::Wrong);
        EXPECT_EQ(check(attempts, 7, hash, "1111"), TPinAttempts::Outcome::Wrong);
        EXPECT_EQ(check(attempts, 7, hash, "1111"), TPinAttempts::Outcome::Waiting);
        EXPECT_GT(attempts.WaitLeftMs(7), TPinAttempts::WaitMs - kSlackMs) << round;
        Clock::AdvanceForTesting(TPinAttempts::WaitMs);
    }
    // Two wrong, one right: the next wrong one is the first again.
    EXPECT_EQ(check(attempts, 7, hash, "1111"), TPinAttempts::Outcome::Wrong);
    EXPECT_EQ(check(attempts, 7, hash, "1111"), TPinAttempts::Outcome::Wrong);
    EXPECT_EQ(check(attempts, 7, hash, "24680"), TPinAttempts::Outcome::Right);
    EXPECT_EQ(check(attempts, 7, hash, "1111"), TPinAttempts::Outcome::Wrong);
    EXPECT_EQ(attempts.WrongInARow(7), 1);
}

TEST(RandomDigits, OnlyDigitsOfTheLengthAsked)
{
    const QByteArray digits = RandomToken::Digits(6);
    EXPECT_EQ(digits.size(), 6);
    EXPECT_TRUE(PinRule::WellFormed(digits));
}
