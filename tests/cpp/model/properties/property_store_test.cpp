/*
 * Checks PropertyStore and its keys, values and errors with gtest cases, chiefly by running the
 * same edits down two paths and comparing the results. A store edited through a shortcut, a shared
 * row, a deferred value or a lasting row is set against one edited by plain marks and inserts, or
 * against the small ReferenceStore model. Equality goes by contents, so cases that care how a row
 * is held also look at storage_word(), entries().data() or may_hold(). Deferred cases draw their
 * values from a counting source, which shows when a value was worked out. Case tables hold setup
 * or operation callbacks that are run on both stores.
 */
#include "model/properties/property_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model/atom.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::model::properties {
namespace {

// Walks entries(), so on a deferred store it counts as reading the value. A test that checks how
// often values were worked out has to look at the counter before calling this, or expect it to
// have risen.
std::vector<std::string> order_of(const PropertyStore& s) {
  std::vector<std::string> out;
  for (const auto& entry : s.entries()) out.push_back(entry.key.bytes);
  return out;
}

// Copies the bytes out, so the result stays valid after the vector passed in is gone. Callers rely
// on this when they pass the temporary that computed_names() returns.
std::vector<std::string> names(const std::vector<PropertyText>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) out.push_back(t.bytes);
  return out;
}

using Strings = std::vector<std::string>;

// A key keeps the place of its first insertion. Writing b, a, c and then b again must leave the
// order b, a, c, with b's value turned from an integer into a string, while sorted_entries() goes
// by key and so starts with a. iter() must walk in the same order as entries().
TEST(PropertyStore, InsertKeepsInsertionOrderAndReplacesInPlace) {
  PropertyStore s;
  ASSERT_TRUE(s.insert("b", PropertyValue::from_int(1)).has_value());
  ASSERT_TRUE(s.insert("a", PropertyValue::from_int(2)).has_value());
  ASSERT_TRUE(s.insert("c", PropertyValue::from_int(3)).has_value());
  ASSERT_TRUE(s.insert("b", PropertyValue::from_str("x")).has_value());
  EXPECT_EQ(order_of(s), (Strings{"b", "a", "c"}));
  EXPECT_EQ(s.sorted_entries().front()->key.view(), std::string_view("a"));
  EXPECT_EQ(s.get("b")->kind(), PropertyValueKind::String);
  std::vector<std::string> iterated;
  for (auto [key, value] : s.iter()) iterated.push_back(key->bytes);
  EXPECT_EQ(iterated, (Strings{"b", "a", "c"}));
}

// Copies are independent, and equality and the debug form go by contents only: a
// store whose last key was removed is the same as one never written.
TEST(PropertyStore, CopiesAndEqualityGoByContents) {
  PropertyStore original;
  ASSERT_TRUE(original.insert("a", PropertyValue::from_int(1)).has_value());
  PropertyStore copy = original;
  // The copy may stand on the same row as the original at this point, so the insert has to give
  // the copy a row of its own first; otherwise b would show up in the original too.
  ASSERT_TRUE(copy.insert("b", PropertyValue::from_int(2)).has_value());
  EXPECT_EQ(order_of(original), (Strings{"a"}));
  EXPECT_EQ(order_of(copy), (Strings{"a", "b"}));
  EXPECT_NE(copy, original);
  copy = original;
  EXPECT_EQ(copy, original);

  ASSERT_TRUE(original.remove("a").has_value());
  const PropertyStore fresh;
  EXPECT_TRUE(original.empty());
  // Equality by contents cannot tell a store with no row from one that holds an empty row, so the
  // word itself is checked. Zero is also the word of a store that was never written.
  EXPECT_EQ(original.storage_word(), 0u) << "a store emptied by removal keeps its row";
  EXPECT_EQ(original, fresh);
  EXPECT_EQ(PropertyStore(original), fresh);
  EXPECT_EQ(debug_string(original), debug_string(fresh));
  EXPECT_NE(copy, fresh);

  PropertyStore moved = std::move(copy);
  EXPECT_EQ(order_of(moved), (Strings{"a"}));
  EXPECT_EQ(moved.get("a")->as_int().value(), 1);
}

// Copies share their row until written; threads copying, writing and
// dropping copies of one store at once leave it intact.
TEST(PropertyStore, SharedRowsSurviveCopiesOnSeveralThreads) {
  PropertyStore original;
  ASSERT_TRUE(original.set_computed("_rank", PropertyValue::from_uint(3)).has_value());
  const PropertyStore expected = PropertyStore(original);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&original, t] {
      for (int i = 0; i < 2000; ++i) {
        // Three stores hold one row here. The insert must detach second, and on even rounds
        // clear_computed() must detach copy; on odd rounds copy is dropped unwritten. Detaching
        // and plain release therefore run against each other across the four threads, while
        // original is read by all of them through a reference.
        PropertyStore copy = original;
        PropertyStore second = copy;
        (void)second.insert("t", PropertyValue::from_int(t));
        if (i % 2 == 0) (void)copy.clear_computed();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(original, expected);
  // expected was itself copied from original and may stand on the same row, so comparing the two
  // could miss damage to that row. The literal key list checks the contents independently.
  EXPECT_EQ(order_of(original), (Strings{"__computedProps", "_rank"}));
}

// Writes refuse an empty key, while get() finds nothing under it and remove() succeeds without a
// change. The empty() check after the three refused writes also shows that set_computed() and
// mark_computed() reject the key before they create a computed list.
TEST(PropertyStore, EmptyKeys) {
  PropertyStore s;
  EXPECT_EQ(s.insert("", PropertyValue::from_int(1)).error().message(), "property key must not be empty");
  EXPECT_EQ(s.mark_computed("").error().kind(), "EmptyKey");
  EXPECT_EQ(s.set_computed("", PropertyValue::from_int(1)).error().kind(), "EmptyKey");
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.get(""), nullptr);
  EXPECT_TRUE(s.remove("").has_value());
}

TEST(PropertyStore, ComputedBookkeeping) {
  PropertyStore s;
  ASSERT_TRUE(s.insert("user1", PropertyValue::from_int(1)).has_value());
  ASSERT_TRUE(s.set_computed("rank", PropertyValue::from_uint(4)).has_value());
  // The computed list is an entry like the others, stored under __computedProps and made when a
  // key is first marked. set_computed() marks before it inserts, so the list lands ahead of rank.
  EXPECT_EQ(order_of(s), (Strings{"user1", "__computedProps", "rank"}));
  ASSERT_TRUE(s.insert("user2", PropertyValue::from_bool(true)).has_value());
  ASSERT_TRUE(s.mark_computed("rank").has_value());        // twice lists it once
  ASSERT_TRUE(s.mark_computed("not_stored").has_value());  // need not be present
  EXPECT_EQ(names(s.computed_names().value()), (Strings{"rank", "not_stored"}));
  EXPECT_TRUE(s.is_computed("rank").value());
  EXPECT_FALSE(s.is_computed("user1").value());

  // user_entries() leaves out the list entry and the keys the list names, so of the four rows
  // user1 and user2 remain.
  auto entries = s.user_entries();
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> user;
  for (auto [key, value] : *entries) user.push_back(key->bytes);
  EXPECT_EQ(user, (Strings{"user1", "user2"}));

  // Clearing drops the rows the list names but keeps the list entry, now empty, in its old place
  // between user1 and user2. The name not_stored has no row behind it, which must not make the
  // call fail.
  ASSERT_TRUE(s.clear_computed().has_value());
  EXPECT_EQ(order_of(s), (Strings{"user1", "__computedProps", "user2"}));
  EXPECT_TRUE(s.computed_names().value().empty());
}

// A fresh store takes a computed value without the general path's
// searches; it must end as marking then inserting leaves it, and keep
// behaving the same under later edits.
TEST(PropertyStore, ComputedValueOnAFreshStoreMatchesMarkThenInsert) {
  // The keys include one of 31 characters, more than the inline buffer of the common std::string
  // implementations holds, and the name of the list entry. With the latter, marking makes a list
  // that names itself and the insert then puts UInt 7 over that list, so nothing can read it as a
  // list any more.
  for (std::string_view key : {"_CIPRank", "a", "a_key_longer_than_small_strings", "__computedProps"}) {
    SCOPED_TRACE(std::string(key));
    PropertyStore fast;
    PropertyStore general;
    ASSERT_TRUE(fast.set_computed(key, PropertyValue::from_uint(7)).has_value());
    ASSERT_TRUE(general.mark_computed(key).has_value());
    ASSERT_TRUE(general.insert(key, PropertyValue::from_uint(7)).has_value());
    EXPECT_EQ(fast, general);
    // The key naming the list itself replaces the list, so later edits fail
    // alike on both.
    EXPECT_EQ(fast.set_computed("second", PropertyValue::from_int(1)).has_value(),
              general.set_computed("second", PropertyValue::from_int(1)).has_value());
    EXPECT_EQ(fast.insert("user", PropertyValue::from_int(2)).has_value(),
              general.insert("user", PropertyValue::from_int(2)).has_value());
    // Outcomes are compared and not asserted, because for __computedProps the list is by now an
    // integer and the removal must fail on both stores, while for the other keys it succeeds on
    // both.
    EXPECT_EQ(fast.remove(key).has_value(), general.remove(key).has_value());
    EXPECT_EQ(fast, general);
    EXPECT_EQ(fast.computed_names().has_value(), general.computed_names().has_value());
    EXPECT_EQ(fast.clear_computed().has_value(), general.clear_computed().has_value());
    EXPECT_EQ(fast, general);
  }
}

// A computed key set on a store that already holds entries reads, lists and
// edits as marking then inserting leave it, whatever the store holds.
TEST(PropertyStore, ComputedValueOnAWrittenStoreMatchesMarkThenInsert) {
  struct Case {
    const char* name;
    std::function<void(PropertyStore&)> setup;
    std::string key;
  };
  // Adds k0 up to k(count - 1). A computed fill also creates the list entry, so 16 computed keys
  // make 17 rows where 16 user keys make 16. A failed ASSERT leaves this lambda and not the test
  // that called it.
  const auto many = [](PropertyStore& s, int count, bool computed) {
    for (int i = 0; i < count; ++i) {
      const std::string key = "k" + std::to_string(i);
      ASSERT_TRUE(computed ? s.set_computed(key, PropertyValue::from_int(i))
                           : s.insert(key, PropertyValue::from_int(i)));
    }
  };
  // The counts near the index allow for the rows the tested write adds. Where there is no list
  // yet, set_computed() adds two rows, the list and the key: 14 user keys end at 16 rows and 15
  // end at 17. With 14 user keys and a list already made by the mark, it adds one and ends at 16.
  // The batch cases further down give 16 as the most a fresh store takes unindexed.
  const Case cases[] = {
      {"a second computed key",
       [](PropertyStore& s) { ASSERT_TRUE(s.set_computed("numArom", PropertyValue::from_int(1))); },
       "_StereochemDone"},
      {"the key already computed",
       [](PropertyStore& s) { ASSERT_TRUE(s.set_computed("_StereochemDone", PropertyValue::from_int(0))); },
       "_StereochemDone"},
      {"the key only marked", [](PropertyStore& s) { ASSERT_TRUE(s.mark_computed("_StereochemDone")); },
       "_StereochemDone"},
      {"the key held by the user",
       [](PropertyStore& s) {
         // numArom creates the list, and the plain insert then adds _StereochemDone without
         // listing it. The tested write has to add the name to the list and replace the value 5
         // where it stands, without adding a second row.
         ASSERT_TRUE(s.set_computed("numArom", PropertyValue::from_int(1)));
         ASSERT_TRUE(s.insert("_StereochemDone", PropertyValue::from_int(5)));
       },
       "_StereochemDone"},
      {"user keys without a list",
       [](PropertyStore& s) { ASSERT_TRUE(s.insert("user", PropertyValue::from_int(1))); },
       "_StereochemDone"},
      {"user keys without a list up to the index", [&](PropertyStore& s) { many(s, 14, false); }, "x"},
      {"user keys without a list at the index", [&](PropertyStore& s) { many(s, 15, false); }, "x"},
      {"a list removed by hand",
       [](PropertyStore& s) {
         // Removing the list by its own key leaves numArom behind as an ordinary row. The next
         // computed write must start a new list that names x alone, and numArom must read as a
         // user key from then on.
         ASSERT_TRUE(s.set_computed("numArom", PropertyValue::from_int(1)));
         ASSERT_TRUE(s.remove(kComputedPropsKey));
       },
       "x"},
      {"a list of the wrong kind",
       [](PropertyStore& s) { ASSERT_TRUE(s.insert(kComputedPropsKey, PropertyValue::from_int(1))); }, "x"},
      {"an emptied list",
       [](PropertyStore& s) {
         ASSERT_TRUE(s.set_computed("numArom", PropertyValue::from_int(1)));
         ASSERT_TRUE(s.clear_computed());
       },
       "x"},
      {"entries up to the index",
       [&](PropertyStore& s) {
         many(s, 14, false);
         ASSERT_TRUE(s.mark_computed("m"));
       },
       "x"},
      {"names up to the index", [&](PropertyStore& s) { many(s, 16, true); }, "x"},
      {"entries past the index", [&](PropertyStore& s) { many(s, 20, true); }, "x"},
  };
  for (const Case& c : cases) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ""));
      PropertyStore fast;
      PropertyStore general;
      c.setup(fast);
      c.setup(general);
      std::optional<PropertyStore> copy;
      // The copy puts a second holder on the row, so in this pass the write has to detach before
      // it changes anything. In the other pass fast is the row's one holder from the setup.
      if (shared) copy = fast;
      // The && keeps the general path from inserting once the mark has failed, which is the
      // outcome set_computed() must match: with a list of the wrong kind it reports failure and
      // the key is not stored.
      const bool general_ok = general.mark_computed(c.key).has_value() &&
                              general.insert(c.key, PropertyValue::from_int(9)).has_value();
      EXPECT_EQ(fast.set_computed(c.key, PropertyValue::from_int(9)).has_value(), general_ok);
      EXPECT_EQ(fast, general);
      EXPECT_EQ(fast.computed_names().has_value(), general.computed_names().has_value());
      if (general.computed_names()) {
        EXPECT_EQ(names(*fast.computed_names()), names(*general.computed_names()));
      }
      EXPECT_EQ(fast.is_computed(c.key).value_or(false), general.is_computed(c.key).value_or(false));
      EXPECT_EQ(fast.remove(c.key).has_value(), general.remove(c.key).has_value());
      EXPECT_EQ(fast, general);
      if (copy) {
        // By now fast and general have both been edited, so the copy is compared with a store
        // built afresh by the same setup. A write that reached the shared row would show up here.
        PropertyStore untouched;
        c.setup(untouched);
        EXPECT_EQ(*copy, untouched);
      }
    }
  }
}

// Computed integers set on an empty store, on the emptied list or on a row
// made so read, list and edit as marking then inserting leave them, and
// stores given the same integers share one row, which a write to one of
// them leaves alone. A store holding a row of its own keeps it.
TEST(PropertyStore, SharedComputedIntegersMatchMarkThenInsert) {
  struct Step {
    std::string key;
    int32_t value;
  };
  struct Case {
    const char* name;
    std::function<void(PropertyStore&)> setup;
    std::vector<Step> steps;
    // Whether a and b, after equal steps, must stand on one row, seen as equal storage words.
    // False demands different words, so the user-key case fails if the two were wrongly merged.
    bool shared;
  };
  const auto none = [](PropertyStore&) {};
  // Leaves the empty list as the store's one entry, the second state, besides an empty store, from
  // which equal integers must lead to a shared row.
  const auto cleared = [](PropertyStore& s) {
    ASSERT_TRUE(s.set_computed("old", PropertyValue::from_int(4)));
    ASSERT_TRUE(s.clear_computed());
  };
  const auto user = [](PropertyStore& s) { ASSERT_TRUE(s.insert("user", PropertyValue::from_int(1))); };
  const Case cases[] = {
      {"one integer", none, {{"numArom", 2}}, true},
      {"two integers", none, {{"numArom", 2}, {"_StereochemDone", 1}}, true},
      {"after clearing", cleared, {{"numArom", 0}, {"_StereochemDone", 1}}, true},
      {"a key set again", none, {{"numArom", 2}, {"numArom", -3}}, true},
      {"a user key first", user, {{"numArom", 2}, {"_StereochemDone", 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropertyStore a;
    PropertyStore b;
    PropertyStore general;
    c.setup(a);
    c.setup(b);
    c.setup(general);
    // a and b go through set_computed() in lockstep, so the second finds whatever row the first
    // brought about. general marks and then inserts, which gives the contents both must match.
    // When numArom is set to 2 and then to -3, one row with -3 and one listed name must remain.
    for (const Step& step : c.steps) {
      ASSERT_TRUE(a.set_computed(step.key, PropertyValue::from_int(step.value)));
      ASSERT_TRUE(b.set_computed(step.key, PropertyValue::from_int(step.value)));
      ASSERT_TRUE(general.mark_computed(step.key));
      ASSERT_TRUE(general.insert(step.key, PropertyValue::from_int(step.value)));
    }
    EXPECT_EQ(a, general);
    EXPECT_EQ(order_of(a), order_of(general));
    EXPECT_EQ(names(*a.computed_names()), names(*general.computed_names()));
    EXPECT_EQ(a.storage_word() == b.storage_word(), c.shared);
    // The two stores now part: a takes later and b takes more. general follows a first, then has
    // later removed before more is added. Since a new key goes to the end, this gives exactly b's
    // order, so one store can check both.
    ASSERT_TRUE(a.insert("later", PropertyValue::from_int(5)));
    ASSERT_TRUE(b.set_computed("more", PropertyValue::from_int(6)));
    ASSERT_TRUE(general.insert("later", PropertyValue::from_int(5)));
    EXPECT_EQ(a, general);
    ASSERT_TRUE(general.remove("later"));
    ASSERT_TRUE(general.set_computed("more", PropertyValue::from_int(6)));
    EXPECT_EQ(b, general);
    EXPECT_EQ(names(*b.computed_names()), names(*general.computed_names()));
  }
}

// More distinct integers than the thread keeps rows for each still read as
// set, and stores given them outlive the thread that gave them.
TEST(PropertyStore, SharedComputedIntegersPastTheKeptRowsAndTheirThread) {
  // With i % 40 the 120 stores take 40 different integers, each given three times: stores 0, 40
  // and 80 end up equal. A value thus comes back after 39 others have been set, when the row kept
  // for it may already have been given up.
  std::vector<PropertyStore> stores(120);
  std::thread maker([&] {
    for (size_t i = 0; i < stores.size(); ++i) {
      ASSERT_TRUE(stores[i].set_computed("numArom", PropertyValue::from_int(static_cast<int32_t>(i % 40))));
      ASSERT_TRUE(stores[i].set_computed("_StereochemDone", PropertyValue::from_int(1)));
    }
  });
  // The join orders the thread's writes before the reads below and ends the thread, so whatever it
  // kept for itself is gone by the time the rows are read.
  maker.join();
  for (size_t i = 0; i < stores.size(); ++i) {
    EXPECT_EQ(order_of(stores[i]), (Strings{"__computedProps", "numArom", "_StereochemDone"})) << i;
    EXPECT_EQ(stores[i].get("numArom")->as_int(), static_cast<int32_t>(i % 40)) << i;
    EXPECT_EQ(names(*stores[i].computed_names()), (Strings{"numArom", "_StereochemDone"})) << i;
  }
  // Dropping the stores here makes the main thread release rows that were made on a thread that
  // has since ended.
  stores.clear();
}

// remove() takes the name out of the computed list as well as dropping the row, and leaves the
// list entry in place even when it is empty. Removing an absent key succeeds and the size stays 1.
TEST(PropertyStore, RemovingAComputedKeyUnlistsIt) {
  PropertyStore s;
  ASSERT_TRUE(s.set_computed("a", PropertyValue::from_int(1)).has_value());
  ASSERT_TRUE(s.remove("a").has_value());
  EXPECT_EQ(order_of(s), (Strings{"__computedProps"}));
  EXPECT_TRUE(s.computed_names().value().empty());
  ASSERT_TRUE(s.remove("absent").has_value());
  EXPECT_EQ(s.size(), 1u);
}

TEST(PropertyStore, ClearingAListThatListsItself) {
  PropertyStore s;
  ASSERT_TRUE(s.insert("x", PropertyValue::from_int(1)).has_value());
  ASSERT_TRUE(s.mark_computed("__computedProps").has_value());
  ASSERT_TRUE(s.insert("y", PropertyValue::from_int(2)).has_value());
  // The list names __computedProps, so clearing drops the list's own row along with the named ones
  // and then puts an empty list back. As a new row it goes to the end: x, list, y becomes x, y,
  // list.
  ASSERT_TRUE(s.clear_computed().has_value());
  EXPECT_EQ(order_of(s), (Strings{"x", "y", "__computedProps"}));
}

TEST(PropertyStore, WrongComputedListKindFailsWithoutChange) {
  PropertyStore s;
  ASSERT_TRUE(s.insert("__computedProps", PropertyValue::from_str("oops")).has_value());
  // A plain insert does not read the computed list, so it still succeeds beside a list of the
  // wrong kind. The calls below do read it and must fail.
  ASSERT_TRUE(s.insert("k", PropertyValue::from_int(1)).has_value());
  const PropertyStore before = s;
  // The store's own prefix is followed by the text of the inner value error, which names the
  // actual kind before the expected one. The four editing calls wrap the error in this way, while
  // is_computed() returns the inner error bare.
  const char* message =
      "computed property list has the wrong value kind: property value has kind String, "
      "expected StringVector";
  EXPECT_EQ(s.mark_computed("k").error().message(), message);
  EXPECT_EQ(s.set_computed("j", PropertyValue::from_int(1)).error().message(), message);
  EXPECT_EQ(s.remove("k").error().message(), message);
  EXPECT_EQ(s.clear_computed().error().message(), message);
  EXPECT_EQ(s.is_computed("k").error(),
            PropertyValueError(PropertyValueKind::StringVector, PropertyValueKind::String));
  EXPECT_FALSE(s.computed_names().has_value());
  EXPECT_FALSE(s.user_entries().has_value());
  // A failed call must leave no trace. set_computed("j") in particular has to find the list
  // unreadable before it stores j.
  EXPECT_EQ(s, before);
}

TEST(PropertyStore, StoreFlavoursOfTheError) {
  PropertyError empty = PropertyError::EmptyKey{};
  // The empty-key text names its owner, atom or bond, while the text for a wrong list kind is the
  // same for both flavours.
  EXPECT_EQ(to_atom_property_error(empty).message(), "atom property key cannot be empty");
  EXPECT_EQ(to_bond_property_error(empty).message(), "bond property key cannot be empty");
  PropertyError kind = PropertyError::ComputedListKind{
      PropertyValueError(PropertyValueKind::StringVector, PropertyValueKind::Int)};
  EXPECT_EQ(
      to_atom_property_error(kind).message(),
      "computed property list has the wrong value kind: property value has kind Int, expected StringVector");
  EXPECT_EQ(to_bond_property_error(kind).debug_text(),
            "ComputedListKind(PropertyValueError { expected: StringVector, actual: Int })");
  EXPECT_EQ(kind.cause(), nullptr);
  // The positions in variant_names are pinned here: placing a new variant ahead of one of these
  // would shift the names and fail the test.
  EXPECT_EQ(BondPropertyError::variant_names[0], "StereoAtomsRequired");
  EXPECT_EQ(BondPropertyError::variant_names[2], "ComputedListKind");
  EXPECT_EQ(PropertyValueError(PropertyValueKind::Int, PropertyValueKind::String).debug_text(),
            "PropertyValueError { expected: Int, actual: String }");
  EXPECT_EQ(AtomPropertyError(AtomPropertyError::EmptyKey{}).debug_text(), "EmptyKey");
  EXPECT_EQ(AtomPropertyError(AtomPropertyError::EmptyKey{}).type_name(), "PropertyError");
}

TEST(PropertyValue, AccessorsAndEquality) {
  PropertyValue d = PropertyValue::from_double(1.5);
  EXPECT_EQ(d.as_double().value(), 1.5);
  // PropertyValueError takes the expected kind first and the actual kind second, the reverse of
  // the order in its message: (Int, Double) reads as kind Double, expected Int.
  EXPECT_EQ(d.as_int().error(), PropertyValueError(PropertyValueKind::Int, PropertyValueKind::Double));
  EXPECT_EQ(d.as_int().error().message(), "property value has kind Double, expected Int");
  EXPECT_EQ(PropertyValue::from_uint(7).as_uint().value(), 7u);
  EXPECT_FALSE(PropertyValue::from_uint(7).as_int().has_value());  // no conversions between kinds

  // Equality of doubles departs from the == operator, under which 0.0 equals -0.0 and a NaN
  // differs from itself. Here the zeros differ and the NaN equals itself, so a store holding a NaN
  // can equal its copy. The kind is part of the value too: Int 1 is not UInt 1.
  EXPECT_NE(PropertyValue::from_double(0.0), PropertyValue::from_double(-0.0));
  double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(PropertyValue::from_double(nan), PropertyValue::from_double(nan));
  EXPECT_NE(PropertyValue::from_int(1), PropertyValue::from_uint(1));
  std::string_view texts[] = {"a", "b"};
  EXPECT_EQ(PropertyValue::from_strings(texts),
            PropertyValue::from_texts({PropertyText("a"), PropertyText("b")}));
  EXPECT_NE(PropertyValue::from_strings(texts), PropertyValue::from_texts({PropertyText("a")}));
}

// Text prints as decimal byte values, so hi gives 104 and 105, and the exponent carries no leading
// zero: 1e-5, where printf would give 1e-05. Passing true as the second argument asks for the form
// over several lines, with four spaces per level and a comma after the last element.
TEST(PropertyValue, DebugForms) {
  EXPECT_EQ(debug_string(PropertyValue::from_str("hi")), "String(PropertyText([104, 105]))");
  EXPECT_EQ(debug_string(PropertyValue::from_uint(3)), "UInt(3)");
  EXPECT_EQ(debug_string(PropertyValue::from_double(1e-5)), "Double(1e-5)");
  EXPECT_EQ(debug_string(PropertyValue::from_double(std::numeric_limits<double>::infinity())), "Double(inf)");
  EXPECT_EQ(debug_string(PropertyValue::from_bool(true)), "Bool(true)");
  EXPECT_EQ(debug_string(PropertyValue::from_int_vector({1, 2}), true),
            "IntVector(\n"
            "    [\n"
            "        1,\n"
            "        2,\n"
            "    ],\n"
            ")");
}

TEST(PropertyText, BytewiseOrderAndDiagnosticForm) {
  EXPECT_LT(PropertyText("ab"), PropertyText("abc"));
  // The letter z is byte 122 and the other text starts with byte 195. Read as a signed char that
  // byte would be -61 and sort before z, so a signed comparison would fail here.
  EXPECT_LT(PropertyText("z"), PropertyText("\xc3\xa9"));  // bytes compare unsigned
  EXPECT_EQ(debug_string(PropertyText("RS")), "PropertyText([82, 83])");
  // The length 2 is given because the text contains a zero byte; built from the literal alone, the
  // string would end before it.
  EXPECT_EQ(debug_string(PropertyText(std::string("\xff\0", 2))), "PropertyText([255, 0])");
}

TEST(PropertyKeys, Transferable) {
  struct Case {
    std::string_view key;
    bool transferable;
  };
  // The match is case-sensitive, so molAtomMapNumber stays behind while MolAtomMapNumber
  // transfers. An underscore counts at the front and not further in: _private is refused and
  // react_atom_id accepted. An empty key is refused as well.
  const Case cases[] = {
      {"molAtomMapNumber", false}, {"dummyLabel", false},   {"_private", false}, {"", false},
      {"MolAtomMapNumber", true},  {"react_atom_id", true}, {"name", true},
  };
  for (const Case& c : cases) EXPECT_EQ(property_value::is_transferable_key(c.key), c.transferable) << c.key;
}

TEST(PropertyStoreDebug, MapInKeyOrderListInInsertionOrder) {
  PropertyStore s;
  // b goes in before a so that the two printed lists differ: values runs by key, 97 then 98, and
  // order runs by insertion, 98 then 97. With the keys put in sorted order, a mix-up of the two
  // would pass unseen.
  ASSERT_TRUE(s.insert("b", PropertyValue::from_int(-1)).has_value());
  ASSERT_TRUE(s.insert("a", PropertyValue::from_int_vector({1, 2})).has_value());
  EXPECT_EQ(debug_string(s),
            "PropertyStore { values: {PropertyText([97]): IntVector([1, 2]), PropertyText([98]): Int(-1)}, "
            "order: [PropertyText([98]), PropertyText([97])] }");
  PropertyStore t;
  ASSERT_TRUE(t.insert("k", PropertyValue::from_double(1.0)).has_value());
  ASSERT_TRUE(t.insert("s", PropertyValue::from_strings(std::vector<std::string_view>{"x"})).has_value());
  EXPECT_EQ(debug_string(t),
            "PropertyStore { values: {PropertyText([107]): Double(1.0), PropertyText([115]): "
            "StringVector([PropertyText([120])])}, order: [PropertyText([107]), PropertyText([115])] }");
}

// The store's rules with no index and no shared rows, for checking the
// indexed store against: one row walked from the front, the computed list
// copied whole.
class ReferenceStore {
 public:
  // Entries in insertion order with no key twice, which insert() keeps by overwriting a held key
  // where it stands. expect_same() compares this with entries() position by position.
  std::vector<std::pair<std::string, PropertyValue>> rows;

  const PropertyValue* get(std::string_view key) const {
    for (const auto& [k, v] : rows) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // A key that was removed and is added again goes to the end, because its old place went with its
  // row.
  void insert(std::string_view key, PropertyValue value) {
    for (auto& [k, v] : rows) {
      if (k == key) {
        v = std::move(value);
        return;
      }
    }
    rows.emplace_back(std::string(key), std::move(value));
  }
  // False when the computed list has the wrong kind.
  bool remove(std::string_view key) {
    if (rows.empty()) return true;
    std::vector<PropertyText> list;
    // The list is read before anything changes, so a list of the wrong kind makes the removal fail
    // with the rows as they were, even for a key that is not held.
    if (!list_copy(list)) return false;
    auto pos = std::find(list.begin(), list.end(), key);
    // One match is taken out, the first. A list put in whole may repeat a name: removing k1 from a
    // list of k1, k1 drops the row but leaves k1 listed, so it still reads as computed. The
    // indexed store has to agree on this.
    if (pos != list.end()) {
      list.erase(pos);
      insert(kComputedPropsKey, PropertyValue::from_texts(list));
    }
    // The key may be the list's own name. The row rewritten just above is then erased here too,
    // and the store is left without a list.
    std::erase_if(rows, [&](const auto& row) { return row.first == key; });
    return true;
  }
  // A missing list counts as empty, so the first mark creates the entry. A name already listed
  // returns true without a write, which keeps marking from adding repeats, and the key need not
  // have a row.
  bool mark(std::string_view key) {
    std::vector<PropertyText> list;
    if (!list_copy(list)) return false;
    if (std::find(list.begin(), list.end(), key) != list.end()) return true;
    list.emplace_back(key);
    insert(kComputedPropsKey, PropertyValue::from_texts(list));
    return true;
  }
  bool clear() {
    std::vector<PropertyText> list;
    if (!list_copy(list)) return false;
    // Without this return, clearing a store that has no list would give it an empty one and so
    // change its contents.
    if (get(kComputedPropsKey) == nullptr) return true;
    // The names come from the copy that list_copy() made, so the loop can safely erase the list's
    // own row when the list names itself. The insert below then appends the empty list at the end;
    // otherwise it replaces the old list in place.
    for (const PropertyText& name : list) {
      std::erase_if(rows, [&](const auto& row) { return row.first == name.view(); });
    }
    insert(kComputedPropsKey, PropertyValue::from_texts({}));
    return true;
  }
  // Returns nullopt when the list has the wrong kind, which callers must tell apart from false,
  // the answer for a name that is not listed.
  std::optional<bool> is_computed(std::string_view key) const {
    std::vector<PropertyText> list;
    if (!list_copy(list)) return std::nullopt;
    return std::find(list.begin(), list.end(), key) != list.end();
  }

 private:
  // An absent list is a success that leaves out untouched, so callers pass an empty vector and
  // read it as an empty list. A value of another kind returns false.
  bool list_copy(std::vector<PropertyText>& out) const {
    const PropertyValue* v = get(kComputedPropsKey);
    if (v == nullptr) return true;
    auto list = v->as_string_vector();
    if (!list) return false;
    out = **list;
    return true;
  }
};

// Walking the entries by position checks the rows and their order; looking up the probe keys then
// checks that the store's searches agree with those rows. Failed ASSERT checks leave this function
// and not its caller, so a caller in a loop has to test HasFatalFailure().
void expect_same(const PropertyStore& store, const ReferenceStore& ref, const std::vector<std::string>& keys,
                 const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(store.size(), ref.rows.size());
  for (size_t i = 0; i < ref.rows.size(); ++i) {
    ASSERT_EQ(store.entries()[i].key.bytes, ref.rows[i].first);
    ASSERT_EQ(store.entries()[i].value, ref.rows[i].second);
  }
  for (const std::string& key : keys) {
    const PropertyValue* got = store.get(key);
    const PropertyValue* want = ref.get(key);
    ASSERT_EQ(got == nullptr, want == nullptr) << key;
    if (want != nullptr) {
      ASSERT_EQ(*got, *want) << key;
    }
    auto computed = store.is_computed(key);
    ASSERT_EQ(computed.has_value(), ref.is_computed(key).has_value()) << key;
    if (computed) {
      ASSERT_EQ(*computed, *ref.is_computed(key)) << key;
    }
  }
  auto user = store.user_entries();
  if (user) {
    size_t expected = 0;
    // Counts the rows that are neither the list entry nor named by the list. is_computed() can be
    // dereferenced here because user_entries() succeeded, which needs a readable list, and the
    // loop above has matched the two stores on that.
    for (const auto& [k, v] : ref.rows) expected += k != kComputedPropsKey && !*ref.is_computed(k);
    ASSERT_EQ(user->size(), expected);
  }
}

// Random edits on a store that grows past the indexed size and shrinks back,
// with the computed list replaced whole (with repeats, or by a wrong kind),
// marking itself, and the store copied midway: the indexed store must agree
// with the `ReferenceStore` after every step. A copy taken midway shares the rows
// until one side writes; it must keep the contents of its moment through
// every later edit of the store.
TEST(PropertyStore, IndexedStoreAgreesWithAReferenceOneUnderRandomEdits) {
  std::vector<std::string> keys;
  for (int i = 0; i < 48; ++i) keys.push_back("k" + std::to_string(i));
  keys.emplace_back(kComputedPropsKey);
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 rng(seed);
    PropertyStore store;
    ReferenceStore ref;
    PropertyStore snapshot;
    ReferenceStore snapshot_ref;
    // Draws from the 48 plain keys, except that about one draw in 16 also admits the last element,
    // the list's own name. That name thus comes up about once in 16 * 49 = 784 draws, enough for
    // the list to be marked or removed by name now and then.
    auto pick = [&] { return keys[rng() % (rng() % 16 == 0 ? keys.size() : keys.size() - 1)]; };
    for (int step = 0; step < 4000; ++step) {
      // Alternate growing and shrinking phases, so the store crosses the
      // indexed size in both directions.
      const bool growing = (step / 500) % 2 == 0;
      // While growing, 100 steps hold on average 40 inserts, 20 removals, 25 marks and 5
      // clearings; while shrinking, 15, 45, 15 and 15. The remaining ten go to replacing the list
      // (4), copying (3) and moving (3) in both phases. Changing one bound shifts the share of its
      // neighbour.
      const uint32_t op = rng() % 100;
      std::string what;
      if (op < (growing ? 40u : 15u)) {
        const std::string key = pick();
        const int32_t v = static_cast<int32_t>(rng() % 1000);
        what = "insert " + key;
        // The list entry gets its values from the replace branch below, so this draw is dropped,
        // along with the comparison at the end of the step, before either store is touched.
        if (key == kComputedPropsKey) continue;
        ASSERT_TRUE(store.insert(key, PropertyValue::from_int(v)).has_value());
        ref.insert(key, PropertyValue::from_int(v));
      } else if (op < 60) {
        const std::string key = pick();
        what = "remove " + key;
        EXPECT_EQ(store.remove(key).has_value(), ref.remove(key));
      } else if (op < (growing ? 85u : 75u)) {
        const std::string key = pick();
        what = "mark " + key;
        EXPECT_EQ(store.mark_computed(key).has_value(), ref.mark(key));
      } else if (op < 90) {
        what = "clear computed";
        EXPECT_EQ(store.clear_computed().has_value(), ref.clear());
      } else if (op < 94) {
        what = "replace list";
        PropertyValue list = PropertyValue::from_int(7);
        // One replacement in four keeps the integer 7. From then on marks, removals and clearings
        // must fail on both stores until a later replacement puts a proper list back. The others
        // put in up to 29 drawn names, which may repeat, have no row or name the list itself.
        if (rng() % 4 != 0) {
          std::vector<PropertyText> names;
          for (uint32_t n = rng() % 30; n > 0; --n) names.emplace_back(pick());
          list = PropertyValue::from_texts(std::move(names));
        }
        ASSERT_TRUE(store.insert(kComputedPropsKey, list).has_value());
        ref.insert(kComputedPropsKey, list);
      } else if (op < 97) {
        what = "copy";
        PropertyStore copy(store);
        EXPECT_EQ(copy, store);
        // Resetting the store and filling it again from the copy runs assignment both over a held
        // row and onto an empty store. The snapshot of the reference is taken in the same step, so
        // the pair stays comparable through later edits.
        store = PropertyStore();
        store = copy;
        snapshot = store;
        snapshot_ref = ref;
      } else {
        what = "move";
        // Moving out and back assigns to a store that has just been moved from, which must be fit
        // to take a value again.
        PropertyStore moved = std::move(store);
        store = std::move(moved);
      }
      // The standard fixes the sequence mt19937 gives for a seed, so the seed and step named here
      // lead a rerun to the same failure.
      const std::string where =
          "seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what;
      expect_same(store, ref, keys, where);
      expect_same(snapshot, snapshot_ref, keys, where + " (snapshot)");
      // A mismatch would repeat at each later step. Stopping at the first one keeps the report
      // down to the edit that caused it.
      if (HasFatalFailure()) return;
    }
  }
}

// Removing what a copy does not hold leaves its row shared with the original;
// removing a held key, or a key only its computed list names, unshares it and
// leaves the original as it was.
TEST(PropertyStore, RemovingAnAbsentKeyKeepsTheRowShared) {
  PropertyStore original;
  ASSERT_TRUE(original.insert("a", PropertyValue::from_int(1)).has_value());
  ASSERT_TRUE(original.set_computed("b", PropertyValue::from_int(2)).has_value());
  ASSERT_TRUE(original.mark_computed("listed_only").has_value());
  PropertyStore copy(original);
  // Equal data() pointers mean that both stores look at the same row in memory; equality by
  // contents would also hold for two separate rows.
  ASSERT_EQ(copy.entries().data(), original.entries().data());
  ASSERT_TRUE(copy.remove("absent").has_value());
  EXPECT_EQ(copy.entries().data(), original.entries().data());
  for (const char* key : {"a", "listed_only"}) {
    PropertyStore other(original);
    ASSERT_TRUE(other.remove(key).has_value());
    EXPECT_NE(other.entries().data(), original.entries().data()) << key;
    EXPECT_NE(other, original) << key;
  }
  EXPECT_TRUE(original.contains("a"));
  EXPECT_TRUE(*original.is_computed("listed_only"));
}

// A removal answered by the store's mask alone must leave what the search
// leaves, for every way a key or a computed name gets onto a store. A store
// that once held a computed list of the wrong kind keeps every mask bit, so
// each removal on it searches; the same edits on a fresh store leave equal
// contents with a tight mask.
TEST(PropertyStore, RemovalAnsweredByTheMaskMatchesTheSearch) {
  // The names get onto the store in four ways: inside a list put in whole, by a plain insert, by
  // set_computed() and by a mark alone. The lambda returns a store, so it uses EXPECT_TRUE; the
  // ASSERT macros need a function that returns void.
  auto build = [](bool searched) {
    PropertyStore s;
    if (searched) {
      EXPECT_TRUE(s.insert(kComputedPropsKey, PropertyValue::from_int(0)).has_value());
    }
    EXPECT_TRUE(s.insert(kComputedPropsKey, PropertyValue::from_texts({PropertyText("listed_whole")})).has_value());
    EXPECT_TRUE(s.insert("user", PropertyValue::from_int(1)).has_value());
    EXPECT_TRUE(s.set_computed("computed", PropertyValue::from_int(2)).has_value());
    EXPECT_TRUE(s.mark_computed("marked").has_value());
    return s;
  };
  const PropertyStore tight = build(false);
  const PropertyStore searched = build(true);
  ASSERT_EQ(tight, searched);
  // These two checks are what makes the loop below a comparison. If the tight store answered maybe
  // as well, both removals would take the search and agree trivially.
  ASSERT_FALSE(tight.may_hold("absent"));
  ASSERT_TRUE(searched.may_hold("absent"));
  for (std::string_view key : {"user", "computed", "marked", "listed_whole", "absent", "__computedProps"}) {
    SCOPED_TRACE(std::string(key));
    PropertyStore fast = tight;
    PropertyStore general = searched;
    ASSERT_TRUE(fast.remove(key).has_value());
    ASSERT_TRUE(general.remove(key).has_value());
    EXPECT_EQ(fast, general);
    EXPECT_EQ(names(fast.computed_names().value()), names(general.computed_names().value()));
  }
  // A list put whole with the other entries, and a wrong kind that still
  // fails a removal of a key the store never held.
  PropertyStore batched;
  std::vector<PropertyStore::Entry> batch;
  batch.push_back({PropertyText("u"), PropertyValue::from_int(1)});
  batch.push_back({PropertyText(kComputedPropsKey), PropertyValue::from_texts({PropertyText("in_batch")})});
  // The name in_batch occurs nowhere but inside the value of the batched list. A mask built from
  // the entry keys alone would answer that it is not held, and the removal below would leave it
  // listed.
  ASSERT_TRUE(batched.insert_all(batch).has_value());
  ASSERT_TRUE(batched.remove("in_batch").has_value());
  EXPECT_TRUE(batched.computed_names().value().empty());
  PropertyStore wrong;
  ASSERT_TRUE(wrong.insert("u", PropertyValue::from_int(1)).has_value());
  ASSERT_TRUE(wrong.insert(kComputedPropsKey, PropertyValue::from_int(0)).has_value());
  EXPECT_FALSE(wrong.remove("never_held").has_value());
}

TEST(PropertyStore, ThousandsOfComputedKeys) {
  constexpr int kCount = 2000;
  auto name = [](int i) { return "c" + std::to_string(i); };
  PropertyStore s;
  ASSERT_TRUE(s.insert("user", PropertyValue::from_int(-1)).has_value());
  for (int i = 0; i < kCount; ++i) ASSERT_TRUE(s.set_computed(name(i), PropertyValue::from_int(i)).has_value());
  // Takes out c0, c7 and so on to c1995, 286 of the 2000 keys, which leaves 1714 names listed. As
  // the gaps run through the whole list, this shows that the later rows and names are still found,
  // and in their old order, once others ahead of them are gone.
  for (int i = 0; i < kCount; i += 7) ASSERT_TRUE(s.remove(name(i)).has_value());
  Strings listed;
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(s.is_computed(name(i)).value(), i % 7 != 0);
    EXPECT_EQ(s.get(name(i)) == nullptr, i % 7 == 0);
    if (i % 7 != 0) listed.push_back(name(i));
  }
  EXPECT_EQ(names(s.computed_names().value()), listed);
  // user went in first and the first computed write created the list, so the list stands at
  // position 1 however many computed keys come and go after it.
  EXPECT_EQ(order_of(s).at(1), std::string(kComputedPropsKey));
  EXPECT_EQ(s.user_entries().value().size(), 1u);

  // The copy holds the full row while the store is cleared, so its lookups below show that
  // clearing a large shared row leaves the other holder's rows and names intact.
  const PropertyStore copy = s;
  ASSERT_TRUE(s.clear_computed().has_value());
  EXPECT_EQ(order_of(s), (Strings{"user", std::string(kComputedPropsKey)}));
  EXPECT_FALSE(s.is_computed(name(1)).value());
  EXPECT_EQ(s.get(name(1)), nullptr);
  EXPECT_EQ(copy.get(name(1))->as_int().value(), 1);
  EXPECT_TRUE(copy.is_computed(name(1)).value());
}

// Values 10 + row, counting how often they are worked out.
struct CountedValues final : DeferredValues {
  // Mutable because value() is const, and atomic because some tests let several threads work out
  // rows at the same time.
  mutable std::atomic<int> computed{0};
  // The view points at a string literal, which lasts for the whole program, so stores may go on
  // using it whatever happens to the object that returned it.
  std::string_view key() const override { return "_rank"; }
  PropertyValue value(size_t row) const override {
    ++computed;
    return PropertyValue::from_uint(static_cast<uint32_t>(10 + row));
  }
};

// A deferred store answers every operation as the store `set_computed`
// fills at once, and works its value out only when the value is read.
TEST(PropertyStore, DeferredValueReadsAsSetComputedAndWaitsForItsReader) {
  struct Case {
    const char* name;
    // Whether the operation has to work the value out. False is as strict as true: the counter
    // must then still be zero after the operation.
    bool computes;
    std::function<void(PropertyStore&)> operation;
  };
  // Reading the deferred key, counting the rows and walking them work the value out. Asking for
  // other keys or for the computed names, writing beside the value and clearing do not.
  // Overwriting or removing the deferred key counts as a read as well, although the value is then
  // discarded.
  const Case cases[] = {
      {"other keys are absent", false, [](PropertyStore& s) { EXPECT_EQ(s.get("user"), nullptr); }},
      {"never empty", false, [](PropertyStore& s) { EXPECT_FALSE(s.empty()); }},
      {"copies share the wait", false, [](PropertyStore& s) { PropertyStore copy = s; }},
      {"clearing drops it unread", false, [](PropertyStore& s) { ASSERT_TRUE(s.clear_computed()); }},
      {"the key reads its value", true, [](PropertyStore& s) { EXPECT_EQ(s.get("_rank")->as_uint(), 12u); }},
      {"listed", true, [](PropertyStore& s) { EXPECT_EQ(order_of(s), (Strings{"__computedProps", "_rank"})); }},
      {"counted", true, [](PropertyStore& s) { EXPECT_EQ(s.size(), 2u); }},
      {"computed names leave it unread", false,
       [](PropertyStore& s) { EXPECT_EQ(names(*s.computed_names()), Strings{"_rank"}); }},
      {"a write keeps it unread", false,
       [](PropertyStore& s) { ASSERT_TRUE(s.insert("user", PropertyValue::from_int(1))); }},
      {"a computed write keeps it unread", false,
       [](PropertyStore& s) {
         ASSERT_TRUE(s.set_computed("_flag", PropertyValue::from_int(1)));
         EXPECT_EQ(s.get("_flag")->as_int(), 1);
         EXPECT_TRUE(*s.is_computed("_rank"));
       }},
      {"clearing after a write drops it unread", false,
       [](PropertyStore& s) {
         ASSERT_TRUE(s.set_computed("_flag", PropertyValue::from_int(1)));
         ASSERT_TRUE(s.clear_computed());
       }},
      {"a write to a shared row keeps it unread", false,
       [](PropertyStore& s) {
         PropertyStore copy = s;
         ASSERT_TRUE(s.insert("user", PropertyValue::from_int(1)));
       }},
      {"reading after a write", true,
       [](PropertyStore& s) {
         ASSERT_TRUE(s.insert("user", PropertyValue::from_int(1)));
         EXPECT_EQ(s.get("_rank")->as_uint(), 12u);
         EXPECT_EQ(order_of(s), (Strings{"__computedProps", "_rank", "user"}));
       }},
      {"the key overwritten", true,
       [](PropertyStore& s) {
         ASSERT_TRUE(s.insert("user", PropertyValue::from_int(1)));
         ASSERT_TRUE(s.insert("_rank", PropertyValue::from_uint(3)));
         EXPECT_EQ(s.get("_rank")->as_uint(), 3u);
       }},
      {"removal", true, [](PropertyStore& s) { ASSERT_TRUE(s.remove("_rank")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto values = std::make_shared<CountedValues>();
    // Row 2 of three gives 10 + 2 = 12, the number the general store is filled with. The list of
    // rows is a temporary that is gone after this statement, so the store moved out of it no
    // longer has its neighbours beside it.
    PropertyStore deferred = std::move(PropertyStore::deferred_rows(values, 3)[2]);
    PropertyStore general;
    ASSERT_TRUE(general.set_computed("_rank", PropertyValue::from_uint(12)));
    c.operation(deferred);
    // The counter has to be checked before the stores are compared, because comparing them reads
    // the deferred value. Afterwards it may stand at 1 but no higher: once worked out, the value
    // is kept.
    EXPECT_EQ(values->computed.load() != 0, c.computes);
    c.operation(general);
    EXPECT_EQ(deferred, general);
    EXPECT_LE(values->computed.load(), 1);
  }
}

// The stores of one source share its storage: they must read, copy and
// take writes each as its own, and the storage and the source must go once
// the last of them is dropped, whatever the order.
TEST(PropertyStore, DeferredStoresOfOneSourceOutliveItsMakerAndEachOther) {
  constexpr size_t kRows = 200;
  auto values = std::make_shared<CountedValues>();
  // A weak_ptr sees the source without keeping it alive. After values.reset() below, the stores
  // are what holds it, so watch expires when the last of them lets go.
  const std::weak_ptr<const CountedValues> watch = values;
  std::vector<PropertyStore> stores = PropertyStore::deferred_rows(values, kRows);
  values.reset();
  std::vector<PropertyStore> copies;
  // Copies rows 0, 3 and so on to 198, so copy i belongs to row 3 * i and must read 10 + 3 * i.
  // The copies come before the user keys are written: row 15, for one, is copied and then changed,
  // and its copy must still have two entries.
  for (size_t row = 0; row < kRows; row += 3) copies.push_back(stores[row]);
  for (size_t row = 0; row < kRows; row += 5) ASSERT_TRUE(stores[row].insert("user", PropertyValue::from_int(1)));
  std::mt19937 rng(7);
  // Shuffling means that the rows are read and released in mixed order and not from front to back.
  std::shuffle(stores.begin(), stores.end(), rng);
  for (const PropertyStore& store : stores) {
    // After the shuffle the position no longer tells the row, so it is worked back from the value:
    // 25 means row 15. Rows divisible by 5 hold the list, the value and user; the others hold two
    // entries.
    const uint32_t row = *store.get("_rank")->as_uint() - 10;
    EXPECT_EQ(store.size(), row % 5 == 0 ? 3u : 2u) << row;
  }
  while (!stores.empty()) stores.pop_back();
  ASSERT_FALSE(watch.expired());
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(copies[i].get("_rank")->as_uint(), 10 + 3 * i);
    EXPECT_EQ(copies[i].size(), 2u);
  }
  copies.clear();
  EXPECT_TRUE(watch.expired());
}

// Clearing unread deferred values leaves every store of the thread on one
// shared row, which a write to any of them leaves alone.
TEST(PropertyStore, ClearedDeferredStoresShareTheirEmptiedList) {
  auto values = std::make_shared<CountedValues>();
  std::vector<PropertyStore> rows = PropertyStore::deferred_rows(values, 2);
  PropertyStore& a = rows[0];
  PropertyStore& b = rows[1];
  ASSERT_TRUE(a.clear_computed());
  ASSERT_TRUE(b.clear_computed());
  EXPECT_EQ(a.storage_word(), b.storage_word());
  ASSERT_TRUE(a.insert("user", PropertyValue::from_int(1)));
  EXPECT_EQ(order_of(a), (Strings{"__computedProps", "user"}));
  EXPECT_EQ(order_of(b), Strings{"__computedProps"});
  EXPECT_TRUE(b.computed_names()->empty());
  // Walking both stores above does not raise the counter: clearing dropped the deferred values, so
  // there was nothing left to work out.
  EXPECT_EQ(values->computed.load(), 0);
}

// Clearing that leaves the emptied list alone puts the store on the row
// such stores share, and clearing that store again keeps it there; a store
// that keeps a user key gets a row of its own. Contents are as the general
// clearing leaves them either way.
TEST(PropertyStore, ClearingToTheListAloneSharesOneRow) {
  PropertyStore computed_only;
  ASSERT_TRUE(computed_only.set_computed("a", PropertyValue::from_int(1)));
  ASSERT_TRUE(computed_only.set_computed("b", PropertyValue::from_int(2)));
  PropertyStore listing_itself;
  // This list names itself, so clearing drops it and puts an empty one back. The result is still
  // the list alone and must land on the same shared row as the ordinary case.
  ASSERT_TRUE(listing_itself.insert(kComputedPropsKey, PropertyValue::from_texts({PropertyText(kComputedPropsKey)})));
  PropertyStore with_user = computed_only;
  ASSERT_TRUE(with_user.insert("user", PropertyValue::from_int(3)));
  // Taken before anything is cleared, so clearing it below starts from a row with a and b on it
  // and has to reach the shared row by itself.
  PropertyStore again = computed_only;

  ASSERT_TRUE(computed_only.clear_computed());
  ASSERT_TRUE(listing_itself.clear_computed());
  ASSERT_TRUE(with_user.clear_computed());
  EXPECT_EQ(order_of(computed_only), Strings{"__computedProps"});
  EXPECT_EQ(order_of(listing_itself), Strings{"__computedProps"});
  EXPECT_EQ(order_of(with_user), (Strings{"__computedProps", "user"}));
  EXPECT_TRUE(computed_only.computed_names()->empty());
  EXPECT_TRUE(with_user.computed_names()->empty());
  EXPECT_EQ(computed_only.storage_word(), listing_itself.storage_word());
  EXPECT_NE(with_user.storage_word(), computed_only.storage_word());

  ASSERT_TRUE(again.clear_computed());
  PropertyStore copy = again;
  // The store already stands on the shared row with an empty list. Clearing it again must leave it
  // there and not lay out a new row of equal contents.
  ASSERT_TRUE(copy.clear_computed());
  EXPECT_EQ(copy.storage_word(), computed_only.storage_word());
  ASSERT_TRUE(copy.insert("later", PropertyValue::from_int(4)));
  EXPECT_EQ(order_of(again), Strings{"__computedProps"});
  EXPECT_EQ(order_of(copy), (Strings{"__computedProps", "later"}));
}

// Rows put into stores where they stand read as the rows handed out in a
// list, and drop what the stores held. A row written before its value is
// read keeps the column and its source alive after every other store went,
// and still works its own value out alone.
TEST(PropertyStore, DeferredRowsPutInPlaceReadAsTheListedOnes) {
  auto values = std::make_shared<CountedValues>();
  const std::weak_ptr<const CountedValues> watch = values;
  std::vector<PropertyStore> listed = PropertyStore::deferred_rows(values, 4);
  std::vector<PropertyStore> placed(4);
  ASSERT_TRUE(placed[1].insert("old", PropertyValue::from_int(1)));
  // The callback maps a row number to the store that is to take that row and returns it by
  // reference, so that the store itself is filled. placed[1] holds old at this point, which must
  // be gone afterwards.
  PropertyStore::defer_into(values, placed.size(), [&](size_t i) -> PropertyStore& { return placed[i]; });
  values.reset();
  EXPECT_EQ(placed[1].get("old"), nullptr);
  ASSERT_TRUE(placed[3].insert("user", PropertyValue::from_int(2)));
  ASSERT_TRUE(listed[3].insert("user", PropertyValue::from_int(2)));
  // The store is moved out before its neighbours are dropped, so its row, with the value still
  // unread beside user, is what is left of the placed stores.
  PropertyStore written = std::move(placed[3]);
  placed.clear();
  ASSERT_FALSE(watch.expired());
  // Drops listed[3], which was written but not read. The count is still 0 here; reading the three
  // stores left raises it to 3, and row 3 is worked out later through written alone. Each lock()
  // makes a temporary owner that is gone by the end of its statement, so it does not hold the
  // source.
  listed.resize(3);
  EXPECT_EQ(watch.lock()->computed.load(), 0);
  for (size_t row = 0; row < listed.size(); ++row) EXPECT_EQ(listed[row].get("_rank")->as_uint(), 10 + row);
  EXPECT_EQ(watch.lock()->computed.load(), 3);
  listed.clear();
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(order_of(written), (Strings{"__computedProps", "_rank", "user"}));
  EXPECT_EQ(written.get("_rank")->as_uint(), 13u);
  written = PropertyStore();
  EXPECT_TRUE(watch.expired());
}

// A computed integer set straight onto a row reads, lists and edits as the
// general path leaves it, whatever the store held before; so does the mark
// written beside a deferred value, which stays unread.
TEST(PropertyStore, IntegerShortcutsMatchTheGeneralWrites) {
  struct Case {
    const char* name;
    std::function<void(PropertyStore&)> setup;
  };
  // Three user keys with string values, which put the store on a row with no computed list before
  // the integers arrive.
  const auto header = [](PropertyStore& s) {
    for (const char* key : {"_MolFileInfo", "_MolFileComments", "_MolFileChiralFlag"})
      ASSERT_TRUE(s.insert(key, PropertyValue::from_str("x")));
  };
  const Case cases[] = {
      {"empty", [](PropertyStore&) {}},
      {"a record's header keys", header},
      {"header keys and a computed key",
       [&](PropertyStore& s) {
         header(s);
         ASSERT_TRUE(s.set_computed("numArom", PropertyValue::from_int(1)));
       }},
      {"the key already computed",
       [&](PropertyStore& s) {
         header(s);
         ASSERT_TRUE(s.set_computed("_StereochemDone", PropertyValue::from_int(0)));
       }},
      {"the key only marked", [](PropertyStore& s) { ASSERT_TRUE(s.mark_computed("_StereochemDone")); }},
      {"the key held by the user",
       [](PropertyStore& s) { ASSERT_TRUE(s.insert("_StereochemDone", PropertyValue::from_int(5))); }},
      {"a list of the wrong kind",
       [](PropertyStore& s) { ASSERT_TRUE(s.insert(kComputedPropsKey, PropertyValue::from_int(1))); }},
      {"the emptied list",
       [](PropertyStore& s) {
         ASSERT_TRUE(s.set_computed("numArom", PropertyValue::from_int(1)));
         ASSERT_TRUE(s.clear_computed());
       }},
      {"a thread's shared row",
       [](PropertyStore& s) { ASSERT_TRUE(s.set_computed("numArom", PropertyValue::from_int(2))); }},
      {"keys past the index",
       [](PropertyStore& s) {
         for (int i = 0; i < 20; ++i) {
           ASSERT_TRUE(s.insert("k" + std::to_string(i), PropertyValue::from_int(i)));
         }
       }},
      {"a deferred value",
       [](PropertyStore& s) {
         // Each setup call makes a source of its own, so fast and general do not share a column
         // and still have to compare equal, both holding 10 + 1 = 11 for _rank.
         s = std::move(PropertyStore::deferred_rows(std::make_shared<CountedValues>(), 2)[1]);
       }},
  };
  const auto same = [](const PropertyStore& a, const PropertyStore& b) {
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.computed_names().has_value(), b.computed_names().has_value());
    if (a.computed_names() && b.computed_names()) {
      EXPECT_EQ(names(*a.computed_names()), names(*b.computed_names()));
    }
  };
  for (const Case& c : cases) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ""));
      PropertyStore fast;
      PropertyStore general;
      c.setup(fast);
      c.setup(general);
      const PropertyStore before = fast;
      std::optional<PropertyStore> copy;
      if (shared) copy = fast;
      // Two computed integers, a user integer and a removal follow, with a comparison after each,
      // so a difference shows at the write that caused it. Outcomes are compared and not asserted:
      // beside a list of the wrong kind the computed writes must fail, while the plain integer
      // still goes in.
      EXPECT_EQ(fast.set_computed_int(std::string_view("_StereochemDone"), 1).has_value(),
                general.set_computed("_StereochemDone", PropertyValue::from_int(1)).has_value());
      same(fast, general);
      EXPECT_EQ(fast.set_computed_int(std::string_view("numArom"), 3).has_value(),
                general.set_computed("numArom", PropertyValue::from_int(3)).has_value());
      same(fast, general);
      EXPECT_EQ(fast.insert_int(std::string_view("_ChiralityPossible"), 1).has_value(),
                general.insert("_ChiralityPossible", PropertyValue::from_int(1)).has_value());
      same(fast, general);
      EXPECT_EQ(fast.remove("_StereochemDone").has_value(), general.remove("_StereochemDone").has_value());
      same(fast, general);
      if (copy) same(*copy, before);
    }
  }
  // Beside a deferred value, on its slot or on a row laid out from it, and
  // on the deferred key itself.
  for (const char* key : {"_ChiralityPossible", "_rank", ""}) {
    for (bool written : {false, true}) {
      SCOPED_TRACE(std::string(key) + (written ? ", written first" : ""));
      auto values = std::make_shared<CountedValues>();
      std::vector<PropertyStore> fast = PropertyStore::deferred_rows(values, 2);
      PropertyStore general;
      ASSERT_TRUE(general.set_computed("_rank", PropertyValue::from_uint(11)));
      // A second store on the same row. Whatever is written through fast[1], this one must still
      // show the list and _rank alone.
      PropertyStore neighbour = fast[1];
      if (written) {
        ASSERT_TRUE(fast[1].insert("user", PropertyValue::from_int(2)));
        ASSERT_TRUE(general.insert("user", PropertyValue::from_int(2)));
      }
      EXPECT_EQ(fast[1].insert_int(std::string_view(key), 1).has_value(),
                general.insert(key, PropertyValue::from_int(1)).has_value());
      // Writing over _rank works its value out once, while another key leaves it unread and the
      // empty key is refused. The check stands ahead of same(), which reads the value.
      EXPECT_EQ(values->computed.load(), std::string_view(key) == "_rank" ? 1 : 0);
      same(fast[1], general);
      EXPECT_EQ(order_of(neighbour), (Strings{"__computedProps", "_rank"}));
    }
  }
}

// A store on a slot that takes the mark stays on its slot and answers every
// read, copy and write as the row the general write leaves, its value
// worked out once for its row, marked or not; a store whose column holds
// another mark takes the general path.
TEST(PropertyStore, MarkedSlotReadsCopiesAndChangesAsAMarkedRow) {
  // The mark is a user key and not a computed one: it reads as present, is missing from the
  // computed names and survives clear_computed().
  constexpr std::string_view kMark = "_ChiralityPossible";
  struct Case {
    const char* name;
    bool computes;
    std::function<void(PropertyStore&)> operation;
  };
  const Case cases[] = {
      {"reads the mark unworked", false,
       [&](PropertyStore& s) {
         EXPECT_EQ(s.get(kMark)->as_int(), 1);
         EXPECT_TRUE(s.may_hold(kMark));
         EXPECT_FALSE(*s.is_computed(kMark));
         EXPECT_EQ(names(*s.computed_names()), Strings{"_rank"});
         EXPECT_EQ(s.get("user"), nullptr);
       }},
      {"lists the mark last", true,
       [](PropertyStore& s) {
         EXPECT_EQ(order_of(s), (Strings{"__computedProps", "_rank", "_ChiralityPossible"}));
         // Of the three rows, the list entry and the computed _rank do not count as user entries,
         // which leaves the mark.
         EXPECT_EQ(s.user_entries()->size(), 1u);
       }},
      {"reads the value", true, [](PropertyStore& s) { EXPECT_EQ(s.get("_rank")->as_uint(), 12u); }},
      {"a copy written alone", false,
       [](PropertyStore& s) {
         PropertyStore copy = s;
         // The write gives the copy a row of its own with the mark and user on it, while the store
         // it was copied from has to stay as it was.
         ASSERT_TRUE(copy.insert("user", PropertyValue::from_int(2)));
         EXPECT_EQ(copy.get("user")->as_int(), 2);
         EXPECT_EQ(s.get("user"), nullptr);
       }},
      {"marked again", false, [&](PropertyStore& s) { ASSERT_TRUE(s.insert_int(kMark, 1)); }},
      {"the mark changed", false, [&](PropertyStore& s) { ASSERT_TRUE(s.insert_int(kMark, 5)); }},
      {"the mark removed", false, [&](PropertyStore& s) { ASSERT_TRUE(s.remove(kMark)); }},
      {"the mark removed, then read", true,
       [&](PropertyStore& s) {
         ASSERT_TRUE(s.remove(kMark));
         EXPECT_EQ(order_of(s), (Strings{"__computedProps", "_rank"}));
       }},
      {"the value removed", true, [](PropertyStore& s) { ASSERT_TRUE(s.remove("_rank")); }},
      {"the value overwritten", true,
       [](PropertyStore& s) { ASSERT_TRUE(s.insert("_rank", PropertyValue::from_uint(3))); }},
      {"another integer beside", false,
       [](PropertyStore& s) { ASSERT_TRUE(s.insert_int(std::string_view("_other"), 1)); }},
      {"a computed write", false,
       [](PropertyStore& s) { ASSERT_TRUE(s.set_computed("_flag", PropertyValue::from_int(1))); }},
      {"clearing keeps the mark", false,
       [&](PropertyStore& s) {
         ASSERT_TRUE(s.clear_computed());
         // The keys can be walked before the counter is checked, because clearing has already
         // dropped the deferred value and the walk finds nothing to work out.
         EXPECT_EQ(order_of(s), (Strings{"__computedProps", "_ChiralityPossible"}));
       }},
  };
  const auto same = [](const PropertyStore& a, const PropertyStore& b) {
    EXPECT_EQ(a, b);
    EXPECT_EQ(names(*a.computed_names()), names(*b.computed_names()));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto values = std::make_shared<CountedValues>();
    std::vector<PropertyStore> column = PropertyStore::deferred_rows(values, 3);
    // Copied before the mark goes in, so it stands on the same slot without it. The check at the
    // end of the loop shows that a mark belongs to the store that took it and not to the slot.
    const PropertyStore neighbour = column[2];
    PropertyStore& marked = column[2];
    ASSERT_TRUE(marked.insert_int(kMark, 1));
    // The low bit of the word is 1 for a store on a column's slot and 0 for one on a row of its
    // own. Contents are the same in both cases, so this bit is the evidence that the mark went in
    // without laying out a row.
    EXPECT_EQ(marked.storage_word() & 1, 1u) << "left its slot";
    PropertyStore general;
    ASSERT_TRUE(general.set_computed("_rank", PropertyValue::from_uint(12)));
    ASSERT_TRUE(general.insert(kMark, PropertyValue::from_int(1)));
    c.operation(marked);
    EXPECT_EQ(values->computed.load() != 0, c.computes);
    c.operation(general);
    same(marked, general);
    EXPECT_EQ(order_of(neighbour), (Strings{"__computedProps", "_rank"}));
  }

  // One row read marked and unmarked, in either order.
  for (bool marked_first : {false, true}) {
    auto values = std::make_shared<CountedValues>();
    std::vector<PropertyStore> column = PropertyStore::deferred_rows(values, 2);
    PropertyStore marked = column[1];
    ASSERT_TRUE(marked.insert_int(kMark, 1));
    // Both stores read row 1, one with the mark and one without, and both must get 10 + 1 = 11
    // from a single working out, whichever reads first.
    const PropertyStore& first = marked_first ? marked : column[1];
    const PropertyStore& second = marked_first ? column[1] : marked;
    EXPECT_EQ(first.get("_rank")->as_uint(), 11u);
    EXPECT_EQ(second.get("_rank")->as_uint(), 11u);
    EXPECT_EQ(values->computed.load(), 1);
  }

  auto values = std::make_shared<CountedValues>();
  std::vector<PropertyStore> column = PropertyStore::deferred_rows(values, 2);
  ASSERT_TRUE(column[0].insert_int(kMark, 1));
  // A column holds one mark, and row 0 has just set it to the integer 1. The same key with 2 does
  // not fit, so this store must move to a row of its own, and each store must read back its own
  // number.
  ASSERT_TRUE(column[1].insert_int(kMark, 2));
  EXPECT_EQ(column[1].storage_word() & 1, 0u) << "took the column's mark";
  EXPECT_EQ(column[0].get(kMark)->as_int(), 1);
  EXPECT_EQ(column[1].get(kMark)->as_int(), 2);
  EXPECT_EQ(order_of(column[1]), (Strings{"__computedProps", "_rank", "_ChiralityPossible"}));
}

// A lasting row reads and takes writes as a counted one: each write to a
// copy of it lands on a row of the copy's own, the kept store and every
// other copy unchanged, on several threads at once.
TEST(PropertyStore, LastingRowsReadAndWriteAsCountedOnes) {
  struct Case {
    const char* name;
    std::function<void(PropertyStore&)> write;
  };
  const Case cases[] = {
      {"insert a new key", [](PropertyStore& s) { ASSERT_TRUE(s.insert("x", PropertyValue::from_int(1))); }},
      {"replace a held key",
       [](PropertyStore& s) { ASSERT_TRUE(s.insert("_MolFileBondType", PropertyValue::from_str("2"))); }},
      {"remove a held key", [](PropertyStore& s) { ASSERT_TRUE(s.remove("_MolFileBondType")); }},
      {"remove an absent key", [](PropertyStore& s) { ASSERT_TRUE(s.remove("absent")); }},
      {"set a computed value",
       [](PropertyStore& s) { ASSERT_TRUE(s.set_computed("_rank", PropertyValue::from_uint(4))); }},
      {"set a computed integer",
       [](PropertyStore& s) { ASSERT_TRUE(s.set_computed_int(std::string_view("numArom"), 2)); }},
      {"insert an integer",
       [](PropertyStore& s) { ASSERT_TRUE(s.insert_int(std::string_view("_ChiralityPossible"), 1)); }},
      {"mark a held key computed", [](PropertyStore& s) { ASSERT_TRUE(s.mark_computed("_MolFileBondQuery")); }},
      {"mark, then clear", [](PropertyStore& s) {
         ASSERT_TRUE(s.mark_computed("_MolFileBondQuery"));
         ASSERT_TRUE(s.clear_computed());
       }},
      {"insert all", [](PropertyStore& s) {
         std::vector<PropertyStore::Entry> entries{{PropertyText("y"), PropertyValue::from_int(3)}};
         ASSERT_TRUE(s.insert_all(entries));
       }},
  };
  const auto fill = [](PropertyStore& s) {
    ASSERT_TRUE(s.insert("_MolFileBondType", PropertyValue::from_str("5")));
    ASSERT_TRUE(s.insert("_MolFileBondQuery", PropertyValue::from_str("1")));
  };
  // A lasting row is never freed, so its store is kept for the process, as
  // the readers keep theirs.
  static const PropertyStore& lasting = *new PropertyStore([&] {
    PropertyStore s;
    fill(s);
    // Called once both keys are in, so the row made lasting is the one that holds them. The
    // reference is static, which lets the thread lambdas further down use the store without
    // capturing it.
    s.make_lasting();
    return s;
  }());
  // The same two keys on an ordinary counted row. Each operation is run on a copy of this as well,
  // and its result is what the lasting row's copy has to match.
  const PropertyStore counted_original = [&] {
    PropertyStore s;
    fill(s);
    return s;
  }();
  EXPECT_EQ(lasting, counted_original);
  const Strings keys{"_MolFileBondType", "_MolFileBondQuery"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropertyStore copy = lasting;
    // A copy that is not written, so that a change made through copy to the lasting row itself
    // would show in the neighbour as well as in the kept store.
    PropertyStore neighbour = copy;
    PropertyStore counted = counted_original;
    c.write(copy);
    c.write(counted);
    EXPECT_EQ(copy, counted);
    EXPECT_EQ(debug_string(copy), debug_string(counted));
    ASSERT_TRUE(copy.computed_names() && counted.computed_names());
    EXPECT_EQ(names(*copy.computed_names()), names(*counted.computed_names()));
    EXPECT_EQ(order_of(lasting), keys);
    EXPECT_EQ(order_of(neighbour), keys);
    EXPECT_EQ(neighbour, counted_original);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        PropertyStore copy = lasting;
        PropertyStore second;
        // Assigns onto an empty store, where the line for copy constructs, so both ways of taking
        // hold of a lasting row run on four threads at once. second is written on each round and
        // copy on even ones.
        second = copy;
        (void)second.insert("t", PropertyValue::from_int(t));
        if (i % 2 == 0) (void)copy.set_computed("_rank", PropertyValue::from_uint(1));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(lasting, counted_original);
  PropertyStore empty;
  // An empty store has no row to make lasting, and the call must not give it one.
  empty.make_lasting();
  EXPECT_EQ(empty.storage_word(), 0u);
}

// Stores on slots dropped together leave their columns as dropping them
// one by one does: a column goes with its last holder, whichever store
// (a copy, a row laid out from a slot) that is, and the others still read.
TEST(PropertyStore, SlotsReleasedTogetherLeaveTheirColumnsAsOneByOne) {
  auto first = std::make_shared<CountedValues>();
  auto second = std::make_shared<CountedValues>();
  const std::weak_ptr<const CountedValues> first_watch = first;
  const std::weak_ptr<const CountedValues> second_watch = second;
  std::vector<Atom> atoms(6);
  const auto atom_store = [&](size_t i) -> PropertyStore& { return atoms[i].properties.props; };
  PropertyStore::defer_into(first, 3, atom_store);
  // Shifts the column's rows 0 to 2 onto atoms 3 to 5, so that atoms 0 to 2 stand on the first
  // source and the others on the second.
  PropertyStore::defer_into(second, 3, [&](size_t i) -> PropertyStore& { return atom_store(3 + i); });
  first.reset();
  second.reset();
  // The write lays atom 1 out on a row of its own whose value is still unread, so that row goes on
  // needing the first source. laid_out takes a copy of it below and thereby becomes one of the
  // source's holders.
  ASSERT_TRUE(atoms[1].properties.props.insert("user", PropertyValue::from_int(1)));
  const PropertyStore copied = atoms[4].properties.props;
  std::vector<PropertyStore> plain(2);
  plain[1] = atoms[0].properties.props;
  PropertyStore laid_out = atoms[1].properties.props;
  // The batch mixes stores on two columns with atom 1, which has left its slot. Afterwards the
  // first source is held by plain[1], a copy of atom 0, and by laid_out, and the second by copied,
  // so neither may be gone yet.
  PropertyStore::release_slots(atoms.size(), atom_store);
  atoms.clear();
  ASSERT_FALSE(first_watch.expired());
  ASSERT_FALSE(second_watch.expired());
  EXPECT_EQ(copied.get("_rank")->as_uint(), 11u);
  // plain[0] is an empty store, which the call has to accept. Releasing plain[1] empties it and
  // leaves laid_out as the last holder of the first source.
  PropertyStore::release_slots(plain.size(), [&](size_t i) -> PropertyStore& { return plain[i]; });
  EXPECT_TRUE(plain[1].empty());
  EXPECT_EQ(order_of(laid_out), (Strings{"__computedProps", "_rank", "user"}));
  laid_out = PropertyStore();
  EXPECT_TRUE(first_watch.expired());
  // The second source lives on through copied, which is still in scope.
  EXPECT_FALSE(second_watch.expired());
}

// Several entries put at once leave what inserting them one by one in
// order leaves, whatever the store held: the same entries, lookups, index
// and computed list, and a shared row left alone. An empty key stops both
// at the same entry.
TEST(PropertyStore, InsertAllMatchesInsertingInOrder) {
  const auto keys_from = [](int first, int count) {
    std::vector<std::pair<std::string, int>> keys;
    for (int i = first; i < first + count; ++i) keys.emplace_back("key" + std::to_string(i), i);
    return keys;
  };
  // Another key whose bit in a store's mask is that of `key`.
  const auto same_bit_as = [](std::string_view key) {
    // Tries k0, k1 and so on until a different name falls on the wanted bit; the search has no
    // upper limit. The pair it yields checks that a fresh store does not take two keys for the
    // same one because their mask bits agree.
    for (int i = 0;; ++i) {
      std::string other = "k" + std::to_string(i);
      if (other != key && property_key_bit(other) == property_key_bit(key)) return other;
    }
  };
  struct Case {
    const char* name;
    std::function<void(PropertyStore&)> setup;
    std::vector<std::pair<std::string, int>> keys;
  };
  const auto none = [](PropertyStore&) {};
  const auto user = [](PropertyStore& s) { ASSERT_TRUE(s.insert("b", PropertyValue::from_int(1))); };
  const auto many = [](PropertyStore& s) {
    // Fifteen rows, so adding x and y while replacing k3 ends at 17, past the 16 that a fresh
    // store takes unindexed. The next case adds z first and starts from 16 rows.
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(s.insert("k" + std::to_string(i), PropertyValue::from_int(i)));
  };
  const auto deferred = [](PropertyStore& s) {
    s = std::move(PropertyStore::deferred_rows(std::make_shared<CountedValues>(), 2)[1]);
  };
  // A key given twice must keep its first place and take its last value: a 1, b 2, a 3 ends as a
  // 3, b 2. The fresh-store cases with 16 and 17 keys stand on either side of the index limit.
  const Case cases[] = {
      {"a fresh store", none, {{"_MolFileInfo", 1}, {"_MolFileComments", 2}, {"_MolFileChiralFlag", 3}}},
      {"a held key replaced in place", user, {{"a", 1}, {"b", 2}, {"c", 3}}},
      {"a key given twice", none, {{"a", 1}, {"b", 2}, {"a", 3}}},
      {"growing past the index", many, {{"x", 1}, {"k3", 2}, {"y", 3}}},
      {"on an indexed row", [&](PropertyStore& s) { many(s); ASSERT_TRUE(s.insert("z", PropertyValue::from_int(0))); },
       {{"x", 1}, {"k16", 2}}},
      {"the computed list among them", user, {{"a", 1}, {std::string(kComputedPropsKey), 2}}},
      {"on a deferred value", deferred, {{"user", 1}, {"_rank", 2}}},
      {"an empty key", user, {{"a", 1}, {"", 2}, {"c", 3}}},
      {"nothing", user, {}},
      {"the computed list on a fresh store", none, {{"a", 1}, {std::string(kComputedPropsKey), 2}}},
      {"an empty key on a fresh store", none, {{"a", 1}, {"", 2}, {"c", 3}}},
      {"past the index on a fresh store", none, keys_from(0, 17)},
      {"the most a fresh store takes unindexed", none, keys_from(0, 16)},
      {"distinct keys of one bit on a fresh store", none, {{"a", 1}, {std::string(same_bit_as("a")), 2}}},
  };
  for (const Case& c : cases) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ""));
      PropertyStore all;
      PropertyStore one_by_one;
      c.setup(all);
      c.setup(one_by_one);
      std::optional<PropertyStore> copy;
      if (shared) copy = all;
      std::vector<PropertyStore::Entry> entries;
      for (const auto& [key, value] : c.keys) {
        // The computed list's value is a list, as a store requires.
        entries.push_back({PropertyText(key), key == kComputedPropsKey
                                                  ? PropertyValue::from_texts({PropertyText("a")})
                                                  : PropertyValue::from_int(value)});
      }
      bool general_ok = true;
      for (const PropertyStore::Entry& e : std::vector<PropertyStore::Entry>(entries)) {
        // Stops at the first refused key and keeps what went in before it. With a, an empty key
        // and c, the store ends up with a and without c, and insert_all() has to leave the same
        // and not undo a.
        if (!one_by_one.insert(e.key.view(), e.value)) {
          general_ok = false;
          break;
        }
      }
      EXPECT_EQ(all.insert_all(entries).has_value(), general_ok);
      EXPECT_EQ(all, one_by_one);
      for (const auto& [key, value] : c.keys) {
        if (key.empty()) continue;
        const PropertyValue* fast = all.get(key);
        const PropertyValue* general = one_by_one.get(key);
        ASSERT_EQ(fast == nullptr, general == nullptr) << key;
        if (fast != nullptr) {
          EXPECT_EQ(*fast, *general) << key;
        }
      }
      EXPECT_EQ(all.get("absent"), nullptr);
      EXPECT_EQ(names(all.computed_names().value_or(std::vector<PropertyText>{})),
                names(one_by_one.computed_names().value_or(std::vector<PropertyText>{})));
      // In the cases that batch the computed list, its value names a, so this must be true even
      // though a itself went in as a plain key.
      EXPECT_EQ(all.is_computed("a").value_or(false), one_by_one.is_computed("a").value_or(false));
      // One more insert after the batch shows that the store can still be edited correctly, beyond
      // reading back what was put in.
      ASSERT_TRUE(all.insert("late", PropertyValue::from_int(7)));
      ASSERT_TRUE(one_by_one.insert("late", PropertyValue::from_int(7)));
      EXPECT_EQ(all, one_by_one);
      if (copy) {
        PropertyStore untouched;
        c.setup(untouched);
        EXPECT_EQ(*copy, untouched);
      }
    }
  }
}

// Stores made on a thread outlive its end: their storage and source go
// with the last of them.
TEST(PropertyStore, DeferredStoresOutliveTheThreadThatMadeThem) {
  for (size_t count : {1, 20, 32, 48, 64}) {
    SCOPED_TRACE(count);
    auto values = std::make_shared<CountedValues>();
    const std::weak_ptr<const CountedValues> watch = values;
    std::vector<PropertyStore> stores;
    // The stores are made on the other thread but assigned to a vector the main thread owns.
    // Joining first makes the assignment visible here and ends the maker before the stores are
    // read and dropped.
    std::thread maker([&] { stores = PropertyStore::deferred_rows(values, count); });
    maker.join();
    values.reset();
    for (size_t row = 0; row < stores.size(); ++row) EXPECT_EQ(stores[row].get("_rank")->as_uint(), 10 + row);
    stores.clear();
    EXPECT_TRUE(watch.expired());
  }
}

// Each thread reads two rows of one column, each row shared with another
// thread: every row is filled once, whichever thread comes first.
TEST(PropertyStore, DeferredRowIsFilledOnceForCopiesOnSeveralThreads) {
  constexpr size_t kRows = 4;
  auto values = std::make_shared<CountedValues>();
  const std::vector<PropertyStore> originals = PropertyStore::deferred_rows(values, kRows);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kRows; ++t) {
    threads.emplace_back([&originals, t] {
      for (int i = 0; i < 500; ++i) {
        // Thread t switches between row t and the next one, wrapping from 3 to 0, so a row is read
        // by two threads. In odd rounds threads 0 and 1 are both on row 1, and in even rounds
        // thread 1 is on row 2.
        const size_t row = (t + static_cast<size_t>(i)) % 2 == 0 ? t : (t + 1) % kRows;
        PropertyStore copy = originals[row];
        EXPECT_EQ(copy.get("_rank")->as_uint(), 10u + row);
        // Every third round also walks the entries, so lookups and walks meet on the same row
        // while it may still be being filled.
        if (i % 3 == 0) {
          EXPECT_EQ(copy.entries().size(), 2u);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Four rows and 2000 reads must come to four workings out. A higher count would mean that two
  // threads filled one row, or that a copy worked its value out anew.
  EXPECT_EQ(values->computed.load(), static_cast<int>(kRows));
}

// Values slow to work out keep the column's lock while other threads wait
// for it, on rows of their own and on a shared one: every waiter is let in
// once the holder is done, and each row is worked out once.
TEST(PropertyStore, DeferredReadersWaitingForTheColumnAllGetTheirValues) {
  struct SlowValues final : DeferredValues {
    mutable std::atomic<int> computed{0};
    std::string_view key() const override { return "_rank"; }
    PropertyValue value(size_t row) const override {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++computed;
      return PropertyValue::from_uint(static_cast<uint32_t>(10 + row));
    }
  };
  constexpr size_t kRows = 8;
  auto values = std::make_shared<SlowValues>();
  const std::vector<PropertyStore> originals = PropertyStore::deferred_rows(values, kRows);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 2 * kRows; ++t) {
    threads.emplace_back([&originals, t] {
      // Threads 0 to 7 take a row each and threads 8 to 15 all take row 0, which therefore has
      // nine readers. The 16 reads must still come to 8 workings out.
      const size_t row = t < kRows ? t : 0;
      PropertyStore copy = originals[row];
      // Half ask for the computed list first, which the column keeps apart
      // from the rows until a value is read.
      if (t % 2 == 1) {
        EXPECT_TRUE(copy.contains(kComputedPropsKey));
      }
      EXPECT_EQ(copy.get("_rank")->as_uint(), 10u + row);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(values->computed.load(), static_cast<int>(kRows));
}

// The mask test may answer "maybe" for a key the store lacks, never "no"
// for one it holds, in every state a store passes through; and it leaves a
// deferred value unworked.
TEST(PropertyStore, MayHoldNeverDeniesAHeldKey) {
  struct Case {
    const char* name;
    // Takes the counting source from the loop so that deferred stores report to the counter
    // checked there. The other cases ignore it, and their count stays 0.
    std::function<PropertyStore(const std::shared_ptr<CountedValues>&)> make;
  };
  auto written = [](std::initializer_list<const char*> keys) {
    PropertyStore s;
    for (const char* key : keys) EXPECT_TRUE(s.insert(key, PropertyValue::from_int(1)).has_value());
    return s;
  };
  auto deferred = [](const std::shared_ptr<CountedValues>& v) {
    return std::move(PropertyStore::deferred_rows(v, 2)[1]);
  };
  const Case cases[] = {
      {"empty", [](const auto&) { return PropertyStore(); }},
      {"written", [&](const auto&) { return written({"a", "molFileValue"}); }},
      {"key removed", [&](const auto&) {
         PropertyStore s = written({"a", "b"});
         EXPECT_TRUE(s.remove("a").has_value());
         return s;
       }},
      {"computed then cleared", [&](const auto&) {
         PropertyStore s = written({"a"});
         EXPECT_TRUE(s.set_computed("b", PropertyValue::from_int(2)).has_value());
         EXPECT_TRUE(s.clear_computed().has_value());
         return s;
       }},
      {"indexed", [&](const auto&) {
         PropertyStore s;
         for (int i = 0; i < 40; ++i) EXPECT_TRUE(s.insert("k" + std::to_string(i), PropertyValue::from_int(i)).has_value());
         return s;
       }},
      {"shared copy", [&](const auto&) {
         const PropertyStore original = written({"a", "_MolFileRLabel"});
         // The original goes out of scope on return, so the store that is tested is the remaining
         // holder of a row that was shared before.
         return PropertyStore(original);
       }},
      {"deferred", deferred},
      {"deferred, written beside", [&](const auto& v) {
         PropertyStore s = deferred(v);
         EXPECT_TRUE(s.insert("dummyLabel", PropertyValue::from_int(3)).has_value());
         return s;
       }},
      {"deferred, filled in", [&](const auto& v) {
         PropertyStore s = deferred(v);
         EXPECT_NE(s.get("_rank"), nullptr);
         return s;
       }},
      {"deferred, marked", [&](const auto& v) {
         PropertyStore s = deferred(v);
         EXPECT_TRUE(s.insert_int(std::string_view("_ChiralityPossible"), 1).has_value());
         return s;
       }},
      {"deferred, cleared", [&](const auto& v) {
         PropertyStore s = deferred(v);
         EXPECT_TRUE(s.clear_computed().has_value());
         return s;
       }},
  };
  // Mixes keys that some case holds with absent, _ringStereoAtoms and the empty key, which none of
  // them holds.
  std::vector<std::string> probes{"a", "b", "_rank", std::string(kComputedPropsKey), "molFileValue",
                                  "_MolFileRLabel", "dummyLabel", "_ringStereoAtoms", "_ChiralityPossible",
                                  "absent", ""};
  for (int i = 0; i < 40; ++i) probes.push_back("k" + std::to_string(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto values = std::make_shared<CountedValues>();
    const PropertyStore store = c.make(values);
    // The filled-in case has read its value while being made and starts at 1, so the count is
    // compared with its value here and not with zero.
    const int computed_before = values->computed.load();
    std::vector<bool> maybe;
    // The answers are gathered before entries() is walked below, because the walk works a deferred
    // value out; asked afterwards, the mask test would no longer see the store in its deferred
    // state.
    for (const std::string& key : probes) maybe.push_back(store.may_hold(key));
    EXPECT_EQ(values->computed.load(), computed_before);
    // A set of keys answers as its keys do one by one.
    for (size_t k = 0; k + 2 < probes.size(); ++k) {
      const PropertyKeySet keys{probes[k], probes[k + 1], probes[k + 2]};
      EXPECT_EQ(store.may_hold_any(keys), maybe[k] || maybe[k + 1] || maybe[k + 2]) << probes[k];
    }
    for (size_t k = 0; k < probes.size(); ++k) {
      // Walking the entries gives the true answer without relying on the mask or a lookup. Only
      // held keys are then checked, since a maybe for a key the store lacks is allowed.
      const bool held = std::any_of(store.entries().begin(), store.entries().end(),
                                    [&](const PropertyStore::Entry& e) { return e.key.view() == probes[k]; });
      if (held) {
        EXPECT_TRUE(maybe[k]) << probes[k];
      }
    }
  }
  // An empty store is the exception to the allowed maybe: here both tests must give a definite no.
  EXPECT_FALSE(PropertyStore().may_hold("a"));
  EXPECT_FALSE(PropertyStore().may_hold_any({"a", "b"}));
}

}  // namespace
}  // namespace brevantis::model::properties

namespace brevantis::model::properties {
namespace {

TEST(MoleculeProperties, CloneIsDeepAndDebugNamesTheFields) {
  MoleculeProperties p;
  p.name = PropertyText("m");
  p.sdf_data_fields.emplace_back(PropertyText("a"), PropertyText("1"));
  p.sdf_data_fields.emplace_back(PropertyText("a"), PropertyText("2"));  // repeats stay
  p.sdf_property_lists.push_back(
      {SdfPropertyListTarget::Bond, PropertyText("q"), {PropertyValue::from_int(3), std::nullopt}});
  MoleculeProperties copy = p.clone();
  EXPECT_EQ(copy, p);
  // values[1] is empty in the original and gets 4 in the copy. Seeing it still empty in the
  // original shows that clone() duplicated the nested vector. An empty element keeps its place in
  // the list and prints as None.
  copy.sdf_property_lists[0].values[1] = PropertyValue::from_int(4);
  EXPECT_FALSE(p.sdf_property_lists[0].values[1].has_value());
  EXPECT_EQ(debug_string(p.sdf_property_lists[0]),
            "SdfPropertyList { target: Bond, name: PropertyText([113]), values: [Some(Int(3)), None] }");
}

}  // namespace
}  // namespace brevantis::model::properties
