/*
 * Turns values into archive bytes and back, with the rule for a value picked at compile time by
 * its type. Encoding starts at encode_wire_block and passes through the record's Codec, which
 * writes a header and then the fields by their own Codecs, so nesting in the types becomes nesting
 * in the bytes. Decoding takes the same path from decode_block, with one reader carrying the
 * position through all levels. Calls to enter and leave pair up on success; an error goes straight
 * up and ends the block. Writing covers the wire form alone, reading both forms.
 */
#pragma once

// One rule per value type for both encodings: `Codec<T>::write` puts a value
// on the wire, `read_wire` and `read_storage` read it back. Records are
// described by a table of fields (member, tag, presence) and go through the
// same generic map coder; the archive's few irregular values (property
// values, enumerations with text) bring their own coders.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "archive/records/storage.hpp"
#include "archive/records/wire.hpp"

namespace brevantis::archive::records {

// Left undefined on purpose of the type system: a field whose type matches no specialization below
// fails to compile instead of being coded by some default.
template <class T>
struct Codec;

// ---- scalars ----

template <class T>
  requires std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, uint32_t> ||
           std::is_same_v<T, uint64_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, double> ||
           std::is_same_v<T, bool>
struct Codec<T> {
  static void write(WireWriter& w, T v) {
    if constexpr (std::is_same_v<T, bool>) {
      // Gives 0xC1 or 0xC0, the same bytes as the numbers 1 and 0.
      w.boolean(v);
    } else if constexpr (std::is_same_v<T, int32_t>) {
      w.i32(v);
    } else if constexpr (std::is_same_v<T, double>) {
      // The bit pattern goes out as an unsigned number, so size depends on the bits: 0.0 is the
      // single byte 0xC0, while 1.0 takes ten bytes, 0xFF and a nine-byte varint.
      w.f64(v);
    } else {
      // The unsigned widths share one wire form, so a value's bytes do not show its width: 200 is
      // 0xFF 0xC8 0x01 for any of them.
      w.uint(v);
    }
  }
  template <class Reader>
  static Result<void> read(Reader& r, T& out) {
    Result<T> v;
    if constexpr (std::is_same_v<T, bool>) {
      v = r.boolean();
    } else if constexpr (std::is_same_v<T, int32_t>) {
      v = r.i32();
    } else if constexpr (std::is_same_v<T, double>) {
      v = r.f64();
    } else if constexpr (std::is_same_v<T, uint8_t>) {
      // Here the width matters in storage: a uint8_t is one raw byte, the wider types are varints.
      // 200 is 0xC8 as uint8_t but 0xC8 0x01 as uint16_t, so changing a member's type can change
      // how old storage bytes are read.
      v = r.u8();
    } else if constexpr (std::is_same_v<T, uint16_t>) {
      v = r.u16();
    } else if constexpr (std::is_same_v<T, uint32_t>) {
      v = r.u32();
    } else {
      v = r.u64();
    }
    if (!v) return std::unexpected(std::move(v).error());
    out = *v;
    return {};
  }
  static Result<void> read_wire(WireReader& r, T& out) { return read(r, out); }
  static Result<void> read_storage(StorageReader& r, T& out) { return read(r, out); }
};

template <>
struct Codec<std::string> {
  static void write(WireWriter& w, const std::string& v) { w.text(v); }
  template <class Reader>
  static Result<void> read(Reader& r, std::string& out) {
    auto v = r.text();
    if (!v) return std::unexpected(std::move(v).error());
    out = std::move(*v);
    return {};
  }
  static Result<void> read_wire(WireReader& r, std::string& out) { return read(r, out); }
  static Result<void> read_storage(StorageReader& r, std::string& out) { return read(r, out); }
};

// ---- enumerations without data ----

// A record enumeration is an enum over uint8_t with traits giving its type
// name for messages and the numbers that name a variant.
template <class E>
struct EnumRecordTraits;

// An enum without an EnumRecordTraits specialization does not satisfy this and so has no Codec;
// the traits must be visible before the enum is first coded.
template <class E>
concept EnumRecord = std::is_enum_v<E> && requires(uint8_t v) {
  { EnumRecordTraits<E>::name } -> std::convertible_to<std::string_view>;
  { EnumRecordTraits<E>::valid(v) } -> std::same_as<bool>;
};

template <EnumRecord E>
struct Codec<E> {
  static void write(WireWriter& w, E v) { w.variant(static_cast<uint8_t>(v)); }
  template <class Reader>
  static Result<void> read(Reader& r, E& out) {
    auto v = r.variant();
    if (!v) return std::unexpected(std::move(v).error());
    // The check comes before the cast, so a number the traits refuse never reaches out. For
    // StereoGroupKindRecord, 2 becomes And and 3 fails.
    if (!EnumRecordTraits<E>::valid(*v)) return fail_variant(EnumRecordTraits<E>::name, *v);
    out = static_cast<E>(*v);
    return {};
  }
  static Result<void> read_wire(WireReader& r, E& out) { return read(r, out); }
  static Result<void> read_storage(StorageReader& r, E& out) { return read(r, out); }
};

// ---- containers ----

template <class T>
struct Codec<std::vector<T>> {
  static void write(WireWriter& w, const std::vector<T>& v) {
    // The count goes first because the reader has no end marker to look for. {1, 2} becomes 0x82
    // 0xC1 0xC2; an empty list is 0x80, the same byte as an absent optional, and only the expected
    // type tells them apart.
    w.sequence(v.size());
    for (const auto& x : v) Codec<T>::write(w, x);
  }
  template <class Reader>
  static Result<void> read(Reader& r, std::vector<T>& out) {
    Result<uint64_t> n;
    // The two forms differ in the count alone: a tagged sequence header on the wire, a bare varint
    // in storage.
    if constexpr (std::is_same_v<Reader, WireReader>) {
      n = r.sequence();
    } else {
      n = r.count();
    }
    if (!n) return std::unexpected(std::move(n).error());
    if (auto e = r.enter(); !e) return e;
    out.clear();
    // The count is input that no element has yet backed up, so the reservation goes through
    // reserve_cap; the loop still reads the full count, and push_back grows the list if needed.
    out.reserve(reserve_cap<T>(*n));
    for (uint64_t i = 0; i < *n; ++i) {
      T x{};
      if (auto e = read_one(r, x); !e) return e;
      out.push_back(std::move(x));
    }
    r.leave();
    return {};
  }
  // Overloads on the reader type choose the element's decoder, which lets read stay one template
  // for both forms.
  static Result<void> read_one(WireReader& r, T& x) { return Codec<T>::read_wire(r, x); }
  static Result<void> read_one(StorageReader& r, T& x) { return Codec<T>::read_storage(r, x); }
  static Result<void> read_wire(WireReader& r, std::vector<T>& out) { return read(r, out); }
  static Result<void> read_storage(StorageReader& r, std::vector<T>& out) { return read(r, out); }
};

template <class T>
struct Codec<std::optional<T>> {
  static void write(WireWriter& w, const std::optional<T>& v) {
    if (!v) {
      w.absent();
      return;
    }
    w.present();
    Codec<T>::write(w, *v);
  }
  static Result<void> read_wire(WireReader& r, std::optional<T>& out) {
    auto present = r.option();
    if (!present) return std::unexpected(std::move(present).error());
    return read_present(r, *present, out);
  }
  static Result<void> read_storage(StorageReader& r, std::optional<T>& out) {
    auto present = r.option();
    if (!present) return std::unexpected(std::move(present).error());
    return read_present(r, *present, out);
  }

 private:
  template <class Reader>
  static Result<void> read_present(Reader& r, bool present, std::optional<T>& out) {
    // An absent value clears whatever out held and takes no nesting level; only a present one
    // enters.
    if (!present) {
      out.reset();
      return {};
    }
    if (auto e = r.enter(); !e) return e;
    // Decoded into a local first, so out keeps its former value if the content fails.
    T x{};
    if constexpr (std::is_same_v<Reader, WireReader>) {
      if (auto e = Codec<T>::read_wire(r, x); !e) return e;
    } else {
      if (auto e = Codec<T>::read_storage(r, x); !e) return e;
    }
    out = std::move(x);
    r.leave();
    return {};
  }
};

// A fixed-length array: exactly K values, written as a sequence of K.
template <class T, size_t K>
struct Codec<std::array<T, K>> {
  static void write(WireWriter& w, const std::array<T, K>& v) {
    w.sequence(K);
    for (const auto& x : v) Codec<T>::write(w, x);
  }
  template <class Reader>
  static Result<void> read(Reader& r, std::array<T, K>& out) {
    Result<uint64_t> n;
    if constexpr (std::is_same_v<Reader, WireReader>) {
      n = r.sequence();
    } else {
      n = r.count();
    }
    if (!n) return std::unexpected(std::move(n).error());
    if (auto e = r.enter(); !e) return e;
    for (uint64_t i = 0; i < *n; ++i) {
      T spare{};
      // Values past the end need somewhere to go, since out[i] is valid only below K. With K = 3
      // and a count of 5, values 0 to 2 fill the array and value 3 lands in spare.
      T& slot = i < K ? out[i] : spare;
      if constexpr (std::is_same_v<Reader, WireReader>) {
        if (auto e = Codec<T>::read_wire(r, slot); !e) return e;
      } else {
        if (auto e = Codec<T>::read_storage(r, slot); !e) return e;
      }
      // Fails after the first surplus value was decoded, so a malformed surplus value reports its
      // own error instead. Later ones are not read.
      if (i == K) return fail(std::string(kArrayOverflow));
    }
    // A short array is noticed only after its values were read: with K = 3 and a count of 2, two
    // slots are filled and then the read fails.
    if (*n < K) return fail_short_array(*n, K);
    r.leave();
    return {};
  }
  static Result<void> read_wire(WireReader& r, std::array<T, K>& out) { return read(r, out); }
  static Result<void> read_storage(StorageReader& r, std::array<T, K>& out) { return read(r, out); }
};

// A pair is a tuple of two: the wire form skips surplus values, the storage
// form refuses them.
template <class A, class B>
struct Codec<std::pair<A, B>> {
  static void write(WireWriter& w, const std::pair<A, B>& v) {
    w.sequence(2);
    Codec<A>::write(w, v.first);
    Codec<B>::write(w, v.second);
  }
  static Result<void> read_wire(WireReader& r, std::pair<A, B>& out) {
    auto n = r.sequence();
    if (!n) return std::unexpected(std::move(n).error());
    if (auto e = r.enter(); !e) return e;
    constexpr std::string_view kShort = "No more tuple elements to decode";
    // The length is tested just before each value, so with a count of 1 the first value is still
    // decoded, and an error in it is reported ahead of the missing second.
    if (*n < 1) return fail(std::string(kShort));
    if (auto e = Codec<A>::read_wire(r, out.first); !e) return e;
    if (*n < 2) return fail(std::string(kShort));
    if (auto e = Codec<B>::read_wire(r, out.second); !e) return e;
    // With a count of 4, values 2 and 3 are stepped over, which leaves the reader at the value
    // after the pair.
    for (uint64_t i = 2; i < *n; ++i) {
      if (auto e = r.skip(); !e) return e;
    }
    r.leave();
    return {};
  }
  static Result<void> read_storage(StorageReader& r, std::pair<A, B>& out) {
    auto n = r.count();
    if (!n) return std::unexpected(std::move(n).error());
    if (auto e = r.enter(); !e) return e;
    constexpr std::string_view kShort = "No remaining elements";
    if (*n < 1) return fail(std::string(kShort));
    if (auto e = Codec<A>::read_storage(r, out.first); !e) return e;
    if (*n < 2) return fail(std::string(kShort));
    if (auto e = Codec<B>::read_storage(r, out.second); !e) return e;
    // Compared after both values were read, so an error inside the pair comes before the complaint
    // about its length.
    if (*n > 2) return fail("Caller did not decode all available map entries");
    r.leave();
    return {};
  }
};

// ---- records ----

enum class Presence : uint8_t {
  // Missing is an error. This concerns the entry, not the value: a required optional may be
  // absent, but its tag must be there.
  Required,
  // Missing reads as the default (absent); always written.
  Defaulted,
  // Missing reads as absent, and an absent value is not written at all.
  OmittedWhenAbsent,
};

// Where a field is read: both forms, or only the wire form (a field added
// after the storage form was last written, which that form refuses as an
// unknown tag).
enum class Forms : uint8_t { Both, WireOnly };

// The member pointer is part of the type, so each table entry has a type of its own and the
// member's type is known at compile time. That is why the table is a tuple and not an array.
template <auto Member>
struct Field {
  uint32_t tag;
  Presence presence;
  Forms forms;
};

// With the defaults, field<&R::x>(3) is a required entry read in both forms.
template <auto Member>
constexpr Field<Member> field(uint32_t tag, Presence presence = Presence::Required,
                              Forms forms = Forms::Both) {
  return Field<Member>{tag, presence, forms};
}

template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
  using type = T;
};

// A record type has a static `type_name` and a static constexpr `fields()` table
// in ascending tag order.
template <class R>
concept RecordType = requires {
  { R::type_name } -> std::convertible_to<std::string_view>;
  R::fields();
};

namespace detail {

// Declared without a body, as it is used only inside decltype: it gets the member pointer back out
// of a Field's type.
template <auto M>
std::integral_constant<decltype(M), M> member_of(Field<M>);

template <class R, auto M>
bool field_written(const R& r, Field<M> f) {
  // Types that cannot be tested with ! such as vectors skip this branch and are written whatever
  // their presence says.
  if constexpr (requires { !(r.*M); }) {
    if (f.presence == Presence::OmittedWhenAbsent) return static_cast<bool>(r.*M);
  }
  return true;
}

// Finds the field for a tag and decodes into it. The result has three states: true for a value
// read, false for a tag that no field takes, with the value still unread, and an error if decoding
// the value failed.
template <class R, class Reader, size_t... I>
Result<bool> read_field(Reader& rd, uint32_t tag, R& out, uint64_t& seen, std::index_sequence<I...>) {
  Result<bool> known = false;
  auto try_one = [&]<size_t J>() {
    constexpr auto f = std::get<J>(R::fields());
    if (f.tag != tag) return false;
    // Reported as no match, which makes read_record refuse the tag in storage as it does an
    // unknown one.
    if (!std::is_same_v<Reader, WireReader> && f.forms == Forms::WireOnly) return false;
    auto& member = out.*(decltype(member_of(f))::value);
    using T = std::remove_reference_t<decltype(member)>;
    // Starts from an empty value, so a repeated tag replaces the earlier entry and does not add to
    // it.
    member = T{};
    Result<void> e;
    if constexpr (std::is_same_v<Reader, WireReader>) {
      e = Codec<T>::read_wire(rd, member);
    } else {
      e = Codec<T>::read_storage(rd, member);
    }
    if (!e) {
      known = std::unexpected(std::move(e).error());
    } else {
      // The bit is the field's position in the table, not its tag, so tags may be larger than 63.
      seen |= uint64_t{1} << J;
      known = true;
    }
    return true;
  };
  (try_one.template operator()<I>() || ...);
  return known;
}

}  // namespace detail

// Must count exactly what write_record_fields writes, so both ask field_written; a differing
// header count would make the reader stop early or run into the next value.
template <RecordType R>
size_t written_entries(const R& r) {
  return std::apply([&](auto... f) { return (size_t{0} + ... + (detail::field_written(r, f) ? 1 : 0)); },
                    R::fields());
}

// The entries of a record without its header.
template <RecordType R>
void write_record_fields(WireWriter& w, const R& r) {
  std::apply(
      [&](auto... f) {
        auto one = [&](auto fd) {
          if (!detail::field_written(r, fd)) return;
          w.uint(fd.tag);
          const auto& member = r.*(decltype(detail::member_of(fd))::value);
          Codec<std::remove_cvref_t<decltype(member)>>::write(w, member);
        };
        (one(f), ...);
      },
      R::fields());
}

// The entries of a record whose header announced `entries` of them: any
// order, the last of a repeated tag wins, unknown tags skipped on the wire
// and refused in storage; then the first missing required field fails.
template <RecordType R, class Reader>
Result<R> read_record(Reader& rd, uint64_t entries) {
  constexpr size_t kCount = std::tuple_size_v<decltype(R::fields())>;
  // One bit of seen for each field, hence the limit of 64.
  static_assert(kCount <= 64);
  if (auto e = rd.enter(); !e) return std::unexpected(std::move(e).error());
  // Fields that are not required and have no entry keep the initial values of this object.
  R out{};
  uint64_t seen = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    auto tag = rd.field_tag();
    if (!tag) return std::unexpected(std::move(tag).error());
    auto known = detail::read_field<R>(rd, *tag, out, seen, std::make_index_sequence<kCount>{});
    if (!known) return std::unexpected(std::move(known).error());
    if (*known) continue;
    if constexpr (std::is_same_v<Reader, WireReader>) {
      // The tag is already consumed, so one skip passes the value and reaches the next tag.
      if (auto e = rd.skip(); !e) return std::unexpected(std::move(e).error());
    } else {
      return fail_unknown_tag(R::type_name, *tag);
    }
  }
  Result<void> missing;
  [&]<size_t... I>(std::index_sequence<I...>) {
    auto check = [&]<size_t J>() {
      constexpr auto f = std::get<J>(R::fields());
      // Fields are checked in table order. If a StereoRecord arrives with tags 0, 1 and 4, seen is
      // 19 (binary 10011) and the failure names tag 2, though 3 is missing too.
      if ((seen >> J) & 1 || f.presence != Presence::Required) return false;
      missing = fail_missing_tag(R::type_name, f.tag);
      return true;
    };
    (check.template operator()<I>() || ...);
  }(std::make_index_sequence<kCount>{});
  if (!missing) return std::unexpected(std::move(missing).error());
  rd.leave();
  return out;
}

template <RecordType R>
struct Codec<R> {
  static void write(WireWriter& w, const R& r) {
    // For a StereoRecord this is map(5), a sequence of ten items, since tags and values count
    // separately: the byte 0x8A.
    w.map(written_entries(r));
    write_record_fields(w, r);
  }
  static Result<void> read_wire(WireReader& rd, R& out) {
    auto entries = rd.map();
    if (!entries) return std::unexpected(std::move(entries).error());
    auto r = read_record<R>(rd, *entries);
    if (!r) return std::unexpected(std::move(r).error());
    out = std::move(*r);
    return {};
  }
  static Result<void> read_storage(StorageReader& rd, R& out) {
    auto entries = rd.count();
    if (!entries) return std::unexpected(std::move(entries).error());
    auto r = read_record<R>(rd, *entries);
    if (!r) return std::unexpected(std::move(r).error());
    out = std::move(*r);
    return {};
  }
};

// Values with coders of their own: static encode_wire (writer, value),
// decode_wire (reader) and decode_storage (reader).
template <class T>
concept CustomValue = !RecordType<T> && requires(WireWriter& w, WireReader& wr, StorageReader& sr, const T& v) {
  T::encode_wire(w, v);
  { T::decode_wire(wr) } -> std::same_as<Result<T>>;
  { T::decode_storage(sr) } -> std::same_as<Result<T>>;
};

template <CustomValue T>
struct Codec<T> {
  static void write(WireWriter& w, const T& v) { T::encode_wire(w, v); }
  static Result<void> read_wire(WireReader& r, T& out) {
    auto v = T::decode_wire(r);
    if (!v) return std::unexpected(std::move(v).error());
    out = std::move(*v);
    return {};
  }
  static Result<void> read_storage(StorageReader& r, T& out) {
    auto v = T::decode_storage(r);
    if (!v) return std::unexpected(std::move(v).error());
    out = std::move(*v);
    return {};
  }
};

// Whole blocks: the top record, then nothing more.
template <RecordType R, class Reader>
Result<R> decode_block(std::span<const uint8_t> bytes) {
  // Each block gets a fresh guard, declared ahead of the reader so that it is destroyed after it.
  NestingGuard guard = NestingGuard::for_block();
  Reader rd(bytes, guard);
  R out{};
  Result<void> e;
  if constexpr (std::is_same_v<Reader, WireReader>) {
    e = Codec<R>::read_wire(rd, out);
  } else {
    e = Codec<R>::read_storage(rd, out);
  }
  if (!e) return std::unexpected(std::move(e).error());
  // Leftover bytes fail the block even though the record itself was decoded.
  if (rd.remaining() != 0) return fail(std::string(kTrailingInput));
  return out;
}

// The encoding is not detected from the bytes; the caller chooses it by calling this or
// decode_storage_block.
template <RecordType R>
Result<R> decode_wire_block(std::span<const uint8_t> bytes) {
  return decode_block<R, WireReader>(bytes);
}

template <RecordType R>
Result<R> decode_storage_block(std::span<const uint8_t> bytes) {
  return decode_block<R, StorageReader>(bytes);
}

template <RecordType R>
Bytes encode_wire_block(const R& r) {
  WireWriter w;
  Codec<R>::write(w, r);
  return w.take();
}

}  // namespace brevantis::archive::records

// Declares a record's three coders (defined by BV_RECORD_CODERS_DEFINE in
// the record's source): the encoder writes header and entries, the decoders
// read the entries that the caller's header announced.
#define BV_RECORD_CODERS(R)                                                                 \
  static void encode_wire(::brevantis::archive::records::WireWriter& w, const R& r);        \
  static ::brevantis::archive::records::Result<R> decode_wire(                              \
      ::brevantis::archive::records::WireReader& rd, uint64_t entries);                     \
  static ::brevantis::archive::records::Result<R> decode_storage(                           \
      ::brevantis::archive::records::StorageReader& rd, uint64_t entries)

// Its names are unqualified, so it must be used where this namespace's names are visible, as
// inside the namespace itself. A record nested in another is coded through Codec and does not pass
// through these members.
#define BV_RECORD_CODERS_DEFINE(R)                                                           \
  void R::encode_wire(WireWriter& w, const R& r) { Codec<R>::write(w, r); }                  \
  Result<R> R::decode_wire(WireReader& rd, uint64_t entries) { return read_record<R>(rd, entries); } \
  Result<R> R::decode_storage(StorageReader& rd, uint64_t entries) { return read_record<R>(rd, entries); }
