#pragma once

#include <cstddef>
#include <vector>

#include "core/MCollector.h"
#include "platform/OleArray.h"

namespace tagwell::CollectionStorage {

// Room for entries more, backed by huge pages when it is large.
template <class T>
void reserve(OleArray<T>& array, size_t entries)
{
    array.reserve(entries);
    MCollector::detail::AdviseLargeStorage(array.elements().data(), array.elements().capacity() * sizeof(T));
}

// The storage of an array a caller took a batch into before, emptied, for
// the next batch to fill: a caller that takes into the same arrays every
// time gives back memory that is already mapped.
template <class T>
std::vector<T> emptied(OleArray<T>& used)
{
    std::vector<T> storage = std::move(used.elements());
    storage.clear();
    return storage;
}

}  // namespace tagwell::CollectionStorage
