/*
 * Ties libFLAC's metadata handles to unique_ptr, so an early return or an exception still frees
 * them with libFLAC's matching delete function.
 */
#pragma once

#include <FLAC/metadata.h>

#include <memory>

// Owners of libFLAC's metadata chain and iterator.
struct FLACChainDeleter {
  void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct FLACIteratorDeleter {
  void operator()(FLAC__Metadata_Iterator* iterator) const {
    FLAC__metadata_iterator_delete(iterator);
  }
};
// Once a block is inserted into a chain, its FLACObject must release it, or both would delete it.
struct FLACObjectDeleter {
  void operator()(FLAC__StreamMetadata* block) const { FLAC__metadata_object_delete(block); }
};
using FLACChain = std::unique_ptr<FLAC__Metadata_Chain, FLACChainDeleter>;
using FLACIterator = std::unique_ptr<FLAC__Metadata_Iterator, FLACIteratorDeleter>;
using FLACObject = std::unique_ptr<FLAC__StreamMetadata, FLACObjectDeleter>;
