#pragma once
// Type information of IGSCell, built from the type library table.
#include "com/Com.h"

namespace gscell {

// A new reference to the type information object (count 1; the caller releases it).
com::ITypeInfo* newTypeInfo();
// The member description of (dispid, kind), or null.
const com::FUNCDESC* findFuncDesc(com::DISPID id, com::INVOKEKIND kind);
// The dispatch identifier of a member name (case-insensitive), or DISPID_UNKNOWN.
com::DISPID dispidOfName(std::u16string_view name);

}  // namespace gscell
