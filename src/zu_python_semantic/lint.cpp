#include "zu_python_semantic/lint.h"

#include <fmt/format.h>

#include "orvik_platform/panic.h"

namespace zu::semantic {

namespace {

// The records, in registration order. Summaries and documentation come with each rule's
// implementation; those the registry's consumers quote are here already.
constexpr LintMetadata k_call_non_callable{"call-non-callable", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_call_top_callable{"call-top-callable", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_dataclass_override{"invalid-dataclass-override", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_dataclass{"invalid-dataclass", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_conflicting_declarations{"conflicting-declarations", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_conflicting_metaclass{"conflicting-metaclass", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_cyclic_class_definition{"cyclic-class-definition", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_cyclic_type_alias_definition{"cyclic-type-alias-definition", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_duplicate_base{"duplicate-base", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_duplicate_kw_only{"duplicate-kw-only", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_dataclass_field_order{"dataclass-field-order", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_empty_body{"empty-body", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_instance_layout_conflict{"instance-layout-conflict", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_inconsistent_mro{"inconsistent-mro", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_index_out_of_bounds{"index-out-of-bounds", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_key{"invalid-key", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_isinstance_against_protocol{"isinstance-against-protocol", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_isinstance_against_typed_dict{"isinstance-against-typed-dict", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_argument_type{"invalid-argument-type", "detects call arguments whose type is not assignable to the corresponding typed parameter", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_return_type{"invalid-return-type", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_yield{"invalid-yield", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_assignment{"invalid-assignment", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_await{"invalid-await", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_base{"invalid-base", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_context_manager{"invalid-context-manager", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_declaration{"invalid-declaration", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_exception_caught{"invalid-exception-caught", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_generic_enum{"invalid-generic-enum", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_generic_class{"invalid-generic-class", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_init_type_variable{"invalid-init-type-variable", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_module_getattr_call{"invalid-module-getattr-call", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_legacy_type_variable{"invalid-legacy-type-variable", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_paramspec{"invalid-paramspec", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_type_alias_type{"invalid-type-alias-type", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_newtype{"invalid-newtype", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_metaclass{"invalid-metaclass", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_overload{"invalid-overload", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_parameter_default{"invalid-parameter-default", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_protocol{"invalid-protocol", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_named_tuple{"invalid-named-tuple", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_raise{"invalid-raise", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_super_argument{"invalid-super-argument", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_type_arguments{"invalid-type-arguments", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_type_checking_constant{"invalid-type-checking-constant", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_type_form{"invalid-type-form", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_match_pattern{"invalid-match-pattern", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_type_guard_definition{"invalid-type-guard-definition", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_type_guard_call{"invalid-type-guard-call", "detects type guard function calls that have no narrowing effect", "Type guard calls without a narrowing target are valid and have no narrowing effect.", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Removed, "0.0.60", "Type guard calls without a narrowing target are valid and have no narrowing effect."}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_type_variable_constraints{"invalid-type-variable-constraints", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_type_variable_bound{"invalid-type-variable-bound", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_type_variable_default{"invalid-type-variable-default", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unbound_type_variable{"unbound-type-variable", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_missing_argument{"missing-argument", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_no_matching_overload{"no-matching-overload", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_non_callable_init_subclass{"non-callable-init-subclass", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_not_subscriptable{"not-subscriptable", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_not_iterable{"not-iterable", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unsupported_bool_conversion{"unsupported-bool-conversion", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_parameter_already_assigned{"parameter-already-assigned", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_shadowed_type_variable{"shadowed-type-variable", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_subclass_of_final_class{"subclass-of-final-class", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_override_of_final_method{"override-of-final-method", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_override_of_final_variable{"override-of-final-variable", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_final_on_non_method{"final-on-non-method", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_final_without_value{"final-without-value", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_abstract_and_final_method{"abstract-and-final-method", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_abstract_method_in_final_class{"abstract-method-in-final-class", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_call_abstract_method{"call-abstract-method", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_type_assertion_failure{"type-assertion-failure", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_assert_type_unspellable_subtype{"assert-type-unspellable-subtype", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_too_many_positional_arguments{"too-many-positional-arguments", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unavailable_implicit_super_arguments{"unavailable-implicit-super-arguments", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unknown_argument{"unknown-argument", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_positional_only_parameter_as_kwarg{"positional-only-parameter-as-kwarg", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unresolved_attribute{"unresolved-attribute", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_missing_slot{"missing-slot", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_import_not_found{"import-not-found", "detects unresolved imports", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unresolved_reference{"unresolved-reference", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unsupported_operator{"unsupported-operator", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_zero_stepsize_in_slice{"zero-stepsize-in-slice", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_static_assert_error{"static-assert-error", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_attribute_access{"invalid-attribute-access", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_missing_typed_dict_key{"missing-typed-dict-key", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_typed_dict_statement{"invalid-typed-dict-statement", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_typed_dict_field{"invalid-typed-dict-field", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_typed_dict_header{"invalid-typed-dict-header", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_attribute_override{"invalid-attribute-override", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_property_type_override{"invalid-property-type-override", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_mutable_override{"invalid-mutable-override", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_method_override{"invalid-method-override", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_explicit_override{"invalid-explicit-override", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_super_call_in_named_tuple_method{"super-call-in-named-tuple-method", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_frozen_dataclass_subclass{"invalid-frozen-dataclass-subclass", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_total_ordering{"invalid-total-ordering", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_ambiguous_protocol_member{"ambiguous-protocol-member", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_possibly_missing_implicit_call{"possibly-missing-implicit-call", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_deprecated{"deprecated", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_experimental_syntax{"experimental-syntax", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_enum_member_annotation{"invalid-enum-member-annotation", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_mismatched_type_name{"mismatched-type-name", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_useless_overload_body{"useless-overload-body", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_named_tuple_override{"invalid-named-tuple-override", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_possibly_missing_submodule{"possibly-missing-submodule", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_ineffective_final{"ineffective-final", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_undefined_reveal{"undefined-reveal", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_fernwick_discarded_extra_argument{"fernwick-discarded-extra-argument", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unsupported_base{"unsupported-base", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unused_awaitable{"unused-awaitable", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_redundant_cast{"redundant-cast", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_redundant_final_classvar{"redundant-final-classvar", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unresolved_global{"unresolved-global", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_subclass_of_dataclass_with_order{"subclass-of-dataclass-with-order", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_redundant_condition{"redundant-condition", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_truthiness_test_of_callable{"truthiness-test-of-callable", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_truthiness_test_of_iterable{"truthiness-test-of-iterable", "", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_division_by_zero{"division-by-zero", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_dynamic_function_decorator_return{"dynamic-function-decorator-return", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unsound_return_statement{"unsound-return-statement", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unsound_yield{"unsound-yield", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unsound_assignment{"unsound-assignment", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_mismatched_sentinel_name{"mismatched-sentinel-name", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_missing_type_argument{"missing-type-argument", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_possibly_missing_attribute{"possibly-missing-attribute", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_possibly_missing_import{"possibly-missing-import", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_possibly_unresolved_reference{"possibly-unresolved-reference", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_unsupported_dynamic_base{"unsupported-dynamic-base", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_disjoint_cast{"disjoint-cast", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_missing_override_decorator{"missing-override-decorator", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_invalid_legacy_positional_parameter{"invalid-legacy-positional-parameter", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_truthiness_test_of_none_union{"truthiness-test-of-none-union", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_redundant_condition_strict{"redundant-condition-strict", "", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_missing_direct_dependency{"missing-direct-dependency", "detects imports of dependencies that are not declared directly", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Preview, "0.0.76", ""}, "types/diagnostic", 0};
constexpr LintMetadata k_escape_character_in_forward_annotation{"escape-character-in-forward-annotation", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/string_annotation", 0};
constexpr LintMetadata k_implicit_concatenated_string_type_annotation{"implicit-concatenated-string-type-annotation", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/string_annotation", 0};
constexpr LintMetadata k_invalid_syntax_in_forward_annotation{"invalid-syntax-in-forward-annotation", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/string_annotation", 0};
constexpr LintMetadata k_raw_string_type_annotation{"raw-string-type-annotation", "", "", RuleLevel::Error, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "types/string_annotation", 0};
constexpr LintMetadata k_unused_ignore_comment{"unused-ignore-comment", "detects unused `zu: ignore` comments", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "suppression", 0};
constexpr LintMetadata k_unused_type_ignore_comment{"unused-type-ignore-comment", "detects unused `type: ignore` comments", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.14", ""}, "suppression", 0};
constexpr LintMetadata k_ignore_comment_unknown_rule{"ignore-comment-unknown-rule", "detects `zu: ignore` comments that reference unknown rules", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "suppression", 0};
constexpr LintMetadata k_renamed_rule_in_ignore_comment{"renamed-rule-in-ignore-comment", "detects ignore comments that use a rule's old name", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.97", ""}, "suppression", 0};
constexpr LintMetadata k_invalid_ignore_comment{"invalid-ignore-comment", "detects ignore comments that use invalid syntax", "", RuleLevel::Warn, RuleStatus{RuleStatus::Kind::Stable, "0.0.1-alpha.1", ""}, "suppression", 0};
constexpr LintMetadata k_blanket_ignore_comment{"blanket-ignore-comment", "detects blanket `zu: ignore` comments", "", RuleLevel::Ignore, RuleStatus{RuleStatus::Kind::Stable, "0.0.57", ""}, "suppression", 0};

void register_lint_rules(LintRegistry& r) {
    r.add_rule(&k_call_non_callable);
    r.add_rule(&k_call_top_callable);
    r.add_rule(&k_invalid_dataclass_override);
    r.add_rule(&k_invalid_dataclass);
    r.add_rule(&k_conflicting_declarations);
    r.add_rule(&k_conflicting_metaclass);
    r.add_rule(&k_cyclic_class_definition);
    r.add_rule(&k_cyclic_type_alias_definition);
    r.add_rule(&k_duplicate_base);
    r.add_rule(&k_duplicate_kw_only);
    r.add_rule(&k_dataclass_field_order);
    r.add_rule(&k_empty_body);
    r.add_rule(&k_instance_layout_conflict);
    r.add_rule(&k_inconsistent_mro);
    r.add_rule(&k_index_out_of_bounds);
    r.add_rule(&k_invalid_key);
    r.add_rule(&k_isinstance_against_protocol);
    r.add_rule(&k_isinstance_against_typed_dict);
    r.add_rule(&k_invalid_argument_type);
    r.add_rule(&k_invalid_return_type);
    r.add_rule(&k_invalid_yield);
    r.add_rule(&k_invalid_assignment);
    r.add_rule(&k_invalid_await);
    r.add_rule(&k_invalid_base);
    r.add_rule(&k_invalid_context_manager);
    r.add_rule(&k_invalid_declaration);
    r.add_rule(&k_invalid_exception_caught);
    r.add_rule(&k_invalid_generic_enum);
    r.add_rule(&k_invalid_generic_class);
    r.add_rule(&k_invalid_init_type_variable);
    r.add_rule(&k_invalid_module_getattr_call);
    r.add_rule(&k_invalid_legacy_type_variable);
    r.add_rule(&k_invalid_paramspec);
    r.add_rule(&k_invalid_type_alias_type);
    r.add_rule(&k_invalid_newtype);
    r.add_rule(&k_invalid_metaclass);
    r.add_rule(&k_invalid_overload);
    r.add_rule(&k_invalid_parameter_default);
    r.add_rule(&k_invalid_protocol);
    r.add_rule(&k_invalid_named_tuple);
    r.add_rule(&k_invalid_raise);
    r.add_rule(&k_invalid_super_argument);
    r.add_rule(&k_invalid_type_arguments);
    r.add_rule(&k_invalid_type_checking_constant);
    r.add_rule(&k_invalid_type_form);
    r.add_rule(&k_invalid_match_pattern);
    r.add_rule(&k_invalid_type_guard_definition);
    r.add_removed_rule(&k_invalid_type_guard_call);
    r.add_rule(&k_invalid_type_variable_constraints);
    r.add_rule(&k_invalid_type_variable_bound);
    r.add_rule(&k_invalid_type_variable_default);
    r.add_rule(&k_unbound_type_variable);
    r.add_rule(&k_missing_argument);
    r.add_rule(&k_no_matching_overload);
    r.add_rule(&k_non_callable_init_subclass);
    r.add_rule(&k_not_subscriptable);
    r.add_rule(&k_not_iterable);
    r.add_rule(&k_unsupported_bool_conversion);
    r.add_rule(&k_parameter_already_assigned);
    r.add_rule(&k_shadowed_type_variable);
    r.add_rule(&k_subclass_of_final_class);
    r.add_rule(&k_override_of_final_method);
    r.add_rule(&k_override_of_final_variable);
    r.add_rule(&k_final_on_non_method);
    r.add_rule(&k_final_without_value);
    r.add_rule(&k_abstract_and_final_method);
    r.add_rule(&k_abstract_method_in_final_class);
    r.add_rule(&k_call_abstract_method);
    r.add_rule(&k_type_assertion_failure);
    r.add_rule(&k_assert_type_unspellable_subtype);
    r.add_rule(&k_too_many_positional_arguments);
    r.add_rule(&k_unavailable_implicit_super_arguments);
    r.add_rule(&k_unknown_argument);
    r.add_rule(&k_positional_only_parameter_as_kwarg);
    r.add_rule(&k_unresolved_attribute);
    r.add_rule(&k_missing_slot);
    r.add_rule(&k_import_not_found);
    r.add_alias("unresolved-import", &k_import_not_found);
    r.add_rule(&k_unresolved_reference);
    r.add_rule(&k_unsupported_operator);
    r.add_rule(&k_zero_stepsize_in_slice);
    r.add_rule(&k_static_assert_error);
    r.add_rule(&k_invalid_attribute_access);
    r.add_rule(&k_missing_typed_dict_key);
    r.add_rule(&k_invalid_typed_dict_statement);
    r.add_rule(&k_invalid_typed_dict_field);
    r.add_rule(&k_invalid_typed_dict_header);
    r.add_rule(&k_invalid_attribute_override);
    r.add_rule(&k_invalid_property_type_override);
    r.add_rule(&k_invalid_mutable_override);
    r.add_rule(&k_invalid_method_override);
    r.add_rule(&k_invalid_explicit_override);
    r.add_rule(&k_super_call_in_named_tuple_method);
    r.add_rule(&k_invalid_frozen_dataclass_subclass);
    r.add_rule(&k_invalid_total_ordering);
    r.add_rule(&k_ambiguous_protocol_member);
    r.add_rule(&k_possibly_missing_implicit_call);
    r.add_rule(&k_deprecated);
    r.add_rule(&k_experimental_syntax);
    r.add_rule(&k_invalid_enum_member_annotation);
    r.add_rule(&k_mismatched_type_name);
    r.add_rule(&k_useless_overload_body);
    r.add_rule(&k_invalid_named_tuple_override);
    r.add_rule(&k_possibly_missing_submodule);
    r.add_rule(&k_ineffective_final);
    r.add_rule(&k_undefined_reveal);
    r.add_rule(&k_fernwick_discarded_extra_argument);
    r.add_rule(&k_unsupported_base);
    r.add_rule(&k_unused_awaitable);
    r.add_rule(&k_redundant_cast);
    r.add_rule(&k_redundant_final_classvar);
    r.add_rule(&k_unresolved_global);
    r.add_rule(&k_subclass_of_dataclass_with_order);
    r.add_rule(&k_redundant_condition);
    r.add_rule(&k_truthiness_test_of_callable);
    r.add_rule(&k_truthiness_test_of_iterable);
    r.add_rule(&k_division_by_zero);
    r.add_rule(&k_dynamic_function_decorator_return);
    r.add_rule(&k_unsound_return_statement);
    r.add_rule(&k_unsound_yield);
    r.add_rule(&k_unsound_assignment);
    r.add_rule(&k_mismatched_sentinel_name);
    r.add_rule(&k_missing_type_argument);
    r.add_rule(&k_possibly_missing_attribute);
    r.add_rule(&k_possibly_missing_import);
    r.add_rule(&k_possibly_unresolved_reference);
    r.add_rule(&k_unsupported_dynamic_base);
    r.add_rule(&k_disjoint_cast);
    r.add_rule(&k_missing_override_decorator);
    r.add_rule(&k_invalid_legacy_positional_parameter);
    r.add_rule(&k_truthiness_test_of_none_union);
    r.add_rule(&k_redundant_condition_strict);
    r.add_rule(&k_missing_direct_dependency);
    r.add_rule(&k_escape_character_in_forward_annotation);
    r.add_rule(&k_implicit_concatenated_string_type_annotation);
    r.add_rule(&k_invalid_syntax_in_forward_annotation);
    r.add_rule(&k_raw_string_type_annotation);
}

void register_suppression_lints(LintRegistry& r) {
    register_lint_rules(r);
    r.add_rule(&k_unused_ignore_comment);
    r.add_rule(&k_unused_type_ignore_comment);
    r.add_rule(&k_ignore_comment_unknown_rule);
    r.add_rule(&k_renamed_rule_in_ignore_comment);
    r.add_rule(&k_invalid_ignore_comment);
    r.add_rule(&k_blanket_ignore_comment);
}

}  // namespace

void LintRegistry::insert(std::string_view name, LintEntry entry) {
    const bool inserted = by_name_.emplace(name, entry).second;
    ORVIK_ASSERT_MSG(inserted, "duplicate lint registration for '{}'", name);
}

void LintRegistry::add_rule(LintId id) {
    insert(id->name, LintEntry{LintEntry::Kind::Lint, id});
    lints_.push_back(id);
}

void LintRegistry::add_removed_rule(LintId id) { insert(id->name, LintEntry{LintEntry::Kind::Removed, id}); }

void LintRegistry::add_alias(std::string_view alias, LintId target) {
    const LintEntry* entry = find(target->name);
    if (!entry) orvik::platform::panic(fmt::format("lint alias {} -> {} points to non-registered lint", alias, target->name));
    if (entry->kind == LintEntry::Kind::Alias)
        orvik::platform::panic(fmt::format("lint alias {} -> {} points to another alias {}", alias, target->name, entry->id->name));
    insert(alias, LintEntry{LintEntry::Kind::Alias, entry->id});
}

const LintEntry* LintRegistry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &it->second;
}

LintRegistry build_lint_registry() {
    LintRegistry r;
    register_suppression_lints(r);
    return r;
}

const LintRegistry& shared_lint_registry() {
    static const LintRegistry registry = build_lint_registry();
    return registry;
}

std::optional<yarl::diagnostics::Severity> default_severity(RuleLevel level) {
    switch (level) {
        case RuleLevel::Ignore: return std::nullopt;
        case RuleLevel::Warn: return yarl::diagnostics::Severity::Warning;
        case RuleLevel::Error: return yarl::diagnostics::Severity::Error;
    }
    return std::nullopt;
}

}  // namespace zu::semantic
