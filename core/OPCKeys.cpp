/*
 * Builds the text keys of servers, groups and items from their indexes and handles, and turns item
 * keys back into collection keys and handles.
 */
#include "core/OPCKeys.h"

#include <charconv>

#include "platform/ValueText.h"

namespace tagwell {

std::string OPCKeys::ServerKey(int16_t serverIndex)
{
    return "Server" + ValueText::signedField(serverIndex);
}

std::string OPCKeys::GroupKey(int16_t groupIndex, int16_t serverIndex)
{
    return "Group" + ValueText::signedField(groupIndex) + ValueText::signedField(serverIndex);
}

std::string OPCKeys::ItemKey(int32_t clientHandle) { return "Item" + ItemCollectionKey(clientHandle); }

std::string OPCKeys::ItemCollectionKey(int32_t clientHandle)
{
    return ValueText::signedField(clientHandle);
}

std::optional<int32_t> OPCKeys::HandleOfItemCollectionKey(std::string_view key)
{
    // A key needs a sign character and at least one more character, so an empty text or a lone
    // blank is rejected here.
    if (key.size() < 2 || (key.front() != ' ' && key.front() != '-'))
        return std::nullopt;
    // A leading minus stays in the text because from_chars reads it as the sign; only the blank is
    // dropped.
    const std::string_view digits = key.front() == ' ' ? key.substr(1) : key;
    int32_t handle = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), handle);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // Leading zeros, a sign after the blank and the like name no key.
    if (ItemCollectionKey(handle) != key)
        return std::nullopt;
    return handle;
}

std::optional<std::string> OPCKeys::CollectionKeyOfItemKey(const std::string& itemKey)
{
    const auto blank = itemKey.find(' ');
    if (blank == std::string::npos)
        return std::nullopt;
    // The blank stays, so "Item 12" gives " 12", which is ItemCollectionKey(12).
    return itemKey.substr(blank);
}

}  // namespace tagwell
