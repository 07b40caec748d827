#pragma once

// Enumerations with data whose last variant carries a text (a substance
// group's kind, connection and bracket style): on the wire a sequence of the
// variant number and its content, the empty map for a variant without data
// or a packed byte list for the text variant; in storage a raw variant byte,
// then an empty record or the byte list.

#include <cstdint>
#include <string_view>

#include "archive/records/value_codec.hpp"

namespace brevantis::archive::records {

// Traits: `name` for messages and `variants`, the last of which holds text.
template <class Traits>
struct TextEnum {
  uint8_t variant = 0;
  // Used by the text variant only.
  Bytes text;

  static constexpr uint8_t kTextVariant = Traits::variants - 1;

  bool has_text() const { return variant == kTextVariant; }

  static void encode_wire(WireWriter& w, const TextEnum& v) {
    w.variant_with_data(v.variant);
    if (!v.has_text()) {
      w.map(0);
      return;
    }
    TaglessWriter content;
    content.byte_string(v.text);
    w.pack(content.bytes());
  }

  static Result<TextEnum> decode_wire(WireReader& r) {
    if (auto e = r.variant_with_data(); !e) return std::unexpected(std::move(e).error());
    if (auto e = r.enter(); !e) return std::unexpected(std::move(e).error());
    TextEnum out;
    auto variant = r.variant();
    if (!variant) return std::unexpected(std::move(variant).error());
    if (*variant >= Traits::variants) return fail_variant(Traits::name, *variant);
    out.variant = *variant;
    if (out.has_text()) {
      auto pack = r.begin_pack();
      if (!pack) return std::unexpected(std::move(pack).error());
      if (auto e = r.enter(); !e) return std::unexpected(std::move(e).error());
      auto text = pack->byte_string();
      if (!text) return std::unexpected(std::move(text).error());
      out.text = std::move(*text);
      r.leave();
      if (auto e = r.end_pack(*pack); !e) return std::unexpected(std::move(e).error());
    } else {
      // The content of a variant without data is a map whose entries mean
      // nothing.
      auto entries = r.map();
      if (!entries) return std::unexpected(std::move(entries).error());
      if (auto e = r.enter(); !e) return std::unexpected(std::move(e).error());
      for (uint64_t i = 0; i < 2 * *entries; ++i) {
        if (auto e = r.skip(); !e) return std::unexpected(std::move(e).error());
      }
      r.leave();
    }
    r.leave();
    return out;
  }

  static Result<TextEnum> decode_storage(StorageReader& r) {
    if (auto e = r.enter(); !e) return std::unexpected(std::move(e).error());
    TextEnum out;
    auto variant = r.variant();
    if (!variant) return std::unexpected(std::move(variant).error());
    if (*variant >= Traits::variants) return fail_variant(Traits::name, *variant);
    out.variant = *variant;
    if (auto e = r.enter(); !e) return std::unexpected(std::move(e).error());
    if (out.has_text()) {
      if (auto e = Codec<Bytes>::read_storage(r, out.text); !e) return std::unexpected(std::move(e).error());
    } else {
      auto entries = r.count();
      if (!entries) return std::unexpected(std::move(entries).error());
      if (*entries != 0) return fail("Caller did not decode all available map entries");
    }
    r.leave();
    r.leave();
    return out;
  }

  bool operator==(const TextEnum&) const = default;
};

}  // namespace brevantis::archive::records
