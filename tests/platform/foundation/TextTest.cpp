/*
 * Checks the text helpers on which messages and ids rest: conversion between UTF-8 and UTF-16,
 * lower case, ordering, placeholders, message texts, digests and uuids. Most tests run through a
 * table of inputs chosen at the edges, such as ill-formed sequences, embedded NULs, surrogates and
 * numbers out of range. Expected digests and name-based uuids are fixed values, so a change in the
 * algorithm shows. The last test forks a process to compare random uuids across it.
 */
#include "foundation/Text.h"

#include "foundation/Digest.h"
#include "foundation/MessageCatalog.h"
#include "foundation/Messages.h"
#include "foundation/Placeholders.h"
#include "foundation/Uuid.h"

#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace alm::test {

namespace {

using namespace fl::i18n;
using namespace std::literals;
using testing::AllOf;
using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(Text, ConvertsBothWaysWithoutLoss) {
    // The `s` suffix keeps the text behind an embedded NUL, where a plain literal would be cut.
    // The car takes four bytes in UTF-8 and two units in UTF-16, a surrogate pair.
    const std::pair<std::string, std::u16string> texts[] = {
        {"", u""}, {"a\0b"s, u"a\0b"s}, {"Größe\0€"s, u"Größe\0€"s}, {"€€", u"€€"}, {"🚗", u"🚗"}};
    for (const auto& [utf8, utf16] : texts) {
        EXPECT_EQ(to_ustring(utf8), utf16);
        EXPECT_EQ(to_string(utf16), utf8);
        EXPECT_TRUE(is_valid_utf8(utf8));
    }
}

TEST(Text, IllFormedSequencesAreDetectedAndReplaced) {
    // A stray byte, a cut sequence, an overlong "/", a surrogate.
    for (const auto* text : {"a\xFF", "a\xE2\x82", "a\xC0\xAF", "a\xED\xA0\x80"}) {
        EXPECT_FALSE(is_valid_utf8(text));
        // Only the beginning is compared, which leaves open how many replacement characters one
        // bad sequence yields.
        EXPECT_TRUE(to_ustring(text).starts_with(u"a\uFFFD"));
    }
    // A high surrogate without its partner is replaced alone; the "z" behind it must not be
    // swallowed.
    EXPECT_EQ(to_string(u"\xD800z"), "\uFFFDz");
}

TEST(Text, LowerCasingCoversUnicode) {
    // '@' and '[' are the neighbours of 'A' and 'Z' in ASCII and would change if the range were
    // one too wide.
    EXPECT_EQ(to_lower(u"@AZ[Track"), u"@az[track");
    EXPECT_EQ(to_lower(u"ÄIİ"), u"äii\u0307");
}

TEST(Text, CodeUnitOrderIsThatOfTheStringsOwn) {
    // Differences in each of the four units compared at once, past them, in a length, and between
    // a surrogate and a unit above it, which a code point order would put the other way round.
    const std::u16string texts[] = {u"",           u"a",         u"abcd",       u"abce",
                                    u"abdd",       u"accd",      u"bbcd",       u"abcdefgh",
                                    u"abcdefgi",   u"abcdefghi", u"abcd\xFFFF", u"abcd\xD83D\xDE97",
                                    u"abcd\xE000", u"abc"};
    // Compares all 14 * 14 = 196 pairs, each text with itself included, with the operator of the
    // string class. The unit 0xD83D comes before 0xE000, although the code point it begins,
    // U+1F697, lies above U+E000.
    for (const auto& left : texts) {
        for (const auto& right : texts)
            EXPECT_EQ(code_unit_less()(left, right), left < right)
                << to_string(left) << " < " << to_string(right);
    }
}

TEST(Placeholders, OnlyNumbersThatHaveAnArgumentAreReplaced) {
    // The first argument looks like a placeholder itself. It must come out as "{1}" and not be
    // replaced again by "b".
    const std::string arguments[] = {"{1}", "b"};
    // Doubled braces are no escape: in "{{1}}" only the inner part is replaced. An index without
    // argument, a number too large for an integer and an unclosed brace stay as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"{1} {0} {1}", "b {1} b"},
        {"{{1}}", "{b}"},
        {"{2} {} {x} {-1} {99999999999999999999} {1", "{2} {} {x} {-1} {99999999999999999999} {1"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(replace_placeholders(format, arguments), expected);
}

TEST(MessageIds, AnExceptionCarriesItsIdAndTheCatalogueText) {
    try {
        throwMessage<artifacts::InvalidStorageAddress>(u"/größe", "files");
    } catch (const Exception<artifacts::InvalidStorageAddress>& error) {
        EXPECT_EQ(error.GetID(), "alm:artifacts:InvalidStorageAddress");
        // The exception keeps its arguments, so its id object equals one built anew from the same
        // values.
        EXPECT_EQ(error.GetBaseMsgIDObj(), artifacts::InvalidStorageAddress(u"/größe", "files"));
        EXPECT_THAT(error.what(), AllOf(HasSubstr("'/größe'"), HasSubstr("'files'")));
        EXPECT_EQ(currentExceptionText(), error.GetUnicodeMessageTxt());
    }
}

TEST(MessageIds, TheWholeTextOfAnErrorGoesPastANulThatItQuotes) {
    try {
        throw InvalidArgument("'a\0b' is no type."s);
    } catch (...) {
        // A reader of `what()` as a C string would stop after "'a", so the text has to be taken
        // with its length.
        EXPECT_EQ(currentExceptionText(), u"'a\0b' is no type."s);
    }
    try {
        throwMessage<artifacts::InvalidStorageAddress>(u"a\0b"s, "files");
    } catch (...) {
        EXPECT_NE(currentExceptionText().find(u"'a\0b'"s), std::u16string::npos);
    }
}

TEST(MessageIds, AnUnknownIdStillShowsItsArguments) {
    // The catalogue has no text for this id, so the message is put together from the id and its
    // quoted arguments.
    const resource_core::MsgID<"vendor", "Failed", 2> id(-7, "x");
    EXPECT_EQ(MessageCatalog::get_message(id), u"vendor:Failed '-7' 'x'");
}

TEST(Digest, Sha512StreamsAndStartsAfreshAfterEachMessage) {
    using foundation::crypto::utils::hexEncode;
    foundation::crypto::Sha512 digest;
    // "a" and "bc" in two steps must give the known digest of "abc".
    EXPECT_EQ(hexEncode(digest.update("a").update("bc").finish()),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    // Nothing was added since the last `finish`, so this is the digest of an empty message and not
    // that of "abc" again.
    EXPECT_THAT(hexEncode(digest.finish()), testing::StartsWith("cf83e1357eefb8bd"));
}

TEST(Uuids, NameBasedOnesAreTheStandardOnes) {
    const auto dns = uuidFromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    // Its result is not needed. The call shows that an earlier name leaves nothing behind that
    // changes the next uuid.
    nameBasedUuid(nilUuid, "an earlier name");
    EXPECT_EQ(uuidToString(nameBasedUuid(dns, "www.example.com")),
              "2ed6657d-e927-568b-95e1-2665a8aea6a2");
}

TEST(Uuids, TextIsReadInItsAllowedFormsOnly) {
    // Either all four hyphens or none, braces as a pair or not at all, and both letter cases. The
    // output has one form: lower case with hyphens and without braces.
    for (const auto* text :
         {u"0123abcd-4567-89ef-0123-456789abcdef", u"0123ABCD456789EF0123456789ABCDEF",
          u"{0123abcd-4567-89ef-0123-456789abcdef}", u"{0123abcd456789ef0123456789abcdef}"})
        EXPECT_EQ(uuidToUString(uuidFromUString(text)), u"0123abcd-4567-89ef-0123-456789abcdef");

    // Among these are a missing brace, a missing hyphen, a digit in the place of a hyphen and one
    // digit too many. U+0166 ends in the byte 0x66, which is "f", so it would pass if units were
    // cut to eight bits before the check.
    for (const auto* text :
         {u"", u"{", u"{}", u"{0123abcd-4567-89ef-0123-456789abcdef",
          u"0123abcd-456789ef-0123-456789abcdef", u"0123abcd04567-89ef-0123-456789abcdef",
          u"0123abcd-4567-89ef-0123-456789abcdeg", u"0123abcd-4567-89ef-0123-456789abcde\u0166",
          u"0123abcd-4567-89ef-0123-456789abcdef0"}) {
        EXPECT_THAT([&] { uuidFromUString(text); },
                    ThrowsMessage<std::runtime_error>("invalid uuid string"))
            << to_string(text);
    }
}

TEST(Uuids, RandomOnesDoNotRepeatNotEvenInAForkedChild) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(randomUuid());
    EXPECT_EQ(seen.size(), 1000U);
    EXPECT_EQ(seen.begin()->version(), Uuid::version_random_number_based);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const auto child = fork();
    // Runs in both processes after the fork. A generator that kept its state in memory would have
    // been copied and give both the same uuid.
    const auto own = randomUuid();
    // `_exit` leaves at once, so the child does not go on with the remaining tests.
    if (child == 0)
        _exit(write(ends[1], &own, sizeof own) < 0);
    // With this end closed, `read` returns 0 if the child wrote nothing, instead of waiting
    // forever.
    close(ends[1]);
    Uuid childs;
    ASSERT_EQ(read(ends[0], &childs, sizeof childs), 16);
    close(ends[0]);
    waitpid(child, nullptr, 0);
    EXPECT_NE(childs, own);
}

} // namespace

} // namespace alm::test
