/*
 * Keeps the installed query dictionary in a file-level pointer, which the getter returns and the
 * setter overwrites.
 */
#include "framework/data/query/KxQueryDictionary.h"

namespace {
KxnQueryDictionary *g_dictionary = nullptr;
}

KxnQueryDictionary *KxQueryDictionary()
{
    return g_dictionary;
}

void KxSetQueryDictionary(KxnQueryDictionary *dictionary)
{
    g_dictionary = dictionary;
}
