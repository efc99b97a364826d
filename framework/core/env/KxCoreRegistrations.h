#pragma once

// Registrations two framework units make in the environment object's singleton registry
// when the framework starts (called by initFramework once the environment object exists):
//   "GlobalRuleVars" = "System"  with a new global bag holding the rule engine's variables;
//   "KxnMainMemuMgr" = "System"  with no object (no main-menu manager exists in this program).

class KxnVarPack;

// Creates the global rule-variable bag (once) and makes both registrations in registry.
// A null registry (no environment object) registers nothing; the bag is still created.
void RegisterCoreUnits(KxnVarPack *registry);
// Frees the global rule-variable bag; its registry line goes with it.
void FinalizeCoreUnits();

// The rule engine's global variables; null before RegisterCoreUnits and after FinalizeCoreUnits.
KxnVarPack *GlobalRuleVars();
