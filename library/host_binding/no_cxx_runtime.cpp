// Link warnings for the C++ runtime's symbols. A plug-in links without the C++ runtime, so code
// that uses it (new, std::string, a function-local static) fails to link; with these sections in
// the link, the linker first prints, at the line that made the reference, what needed the
// runtime and where the guide says what to do instead. The sections define nothing, and are
// marked excluded ("e"): the linker reads them and leaves them out of the plug-in's file.

#define RB_LINK_WARNING(symbol, text)                                                   \
  asm(".pushsection .gnu.warning." #symbol ",\"e\",@progbits\n\t.string \"" text "\"\n\t" \
      ".popsection")
#define RB_GUIDE_PAGE "read \\\"No C++ runtime\\\" in the guide, 03-arguments-and-results.md"
#define RB_RUNTIME_WARNING(symbol, what) \
  RB_LINK_WARNING(symbol, what " is the C++ runtime's, which a host does not provide: " RB_GUIDE_PAGE)

RB_RUNTIME_WARNING(_Znwj, "operator new");
RB_RUNTIME_WARNING(_Znaj, "operator new[]");
RB_RUNTIME_WARNING(_ZnwjRKSt9nothrow_t, "operator new (nothrow)");
RB_RUNTIME_WARNING(_ZnajRKSt9nothrow_t, "operator new[] (nothrow)");
RB_RUNTIME_WARNING(_ZnwjSt11align_val_t, "operator new (aligned)");
RB_RUNTIME_WARNING(_ZnajSt11align_val_t, "operator new[] (aligned)");
RB_RUNTIME_WARNING(_ZdlPv, "operator delete");
RB_RUNTIME_WARNING(_ZdaPv, "operator delete[]");
RB_RUNTIME_WARNING(_ZdlPvj, "operator delete (sized)");
RB_RUNTIME_WARNING(_ZdaPvj, "operator delete[] (sized)");
RB_RUNTIME_WARNING(_ZdlPvSt11align_val_t, "operator delete (aligned)");
RB_RUNTIME_WARNING(_ZdaPvSt11align_val_t, "operator delete[] (aligned)");
RB_RUNTIME_WARNING(_ZdlPvjSt11align_val_t, "operator delete (sized, aligned)");
RB_RUNTIME_WARNING(_ZdaPvjSt11align_val_t, "operator delete[] (sized, aligned)");
// What std::string and the containers call when a length or an allocation fails.
RB_RUNTIME_WARNING(_ZSt20__throw_length_errorPKc, "std::__throw_length_error (std::string or a container)");
RB_RUNTIME_WARNING(_ZSt19__throw_logic_errorPKc, "std::__throw_logic_error (std::string or a container)");
RB_RUNTIME_WARNING(_ZSt20__throw_out_of_rangePKc, "std::__throw_out_of_range (std::string or a container)");
RB_RUNTIME_WARNING(_ZSt24__throw_out_of_range_fmtPKcz, "std::__throw_out_of_range_fmt (std::string or a container)");
RB_RUNTIME_WARNING(_ZSt17__throw_bad_allocv, "std::__throw_bad_alloc (an allocation)");
RB_RUNTIME_WARNING(_ZSt28__throw_bad_array_new_lengthv, "std::__throw_bad_array_new_length (an allocation)");
RB_RUNTIME_WARNING(_ZSt25__throw_bad_function_callv, "std::__throw_bad_function_call (std::function)");
// A function-local static with a constructor, a pure virtual function, exceptions.
RB_RUNTIME_WARNING(__cxa_guard_acquire, "__cxa_guard_acquire (a function-local static)");
RB_RUNTIME_WARNING(__cxa_guard_release, "__cxa_guard_release (a function-local static)");
RB_RUNTIME_WARNING(__cxa_guard_abort, "__cxa_guard_abort (a function-local static)");
RB_RUNTIME_WARNING(__cxa_pure_virtual, "__cxa_pure_virtual (a pure virtual function)");
RB_RUNTIME_WARNING(__gxx_personality_v0, "__gxx_personality_v0 (exceptions)");
RB_RUNTIME_WARNING(__cxa_allocate_exception, "__cxa_allocate_exception (a throw)");
RB_RUNTIME_WARNING(__cxa_throw, "__cxa_throw (a throw)");
RB_RUNTIME_WARNING(__cxa_begin_catch, "__cxa_begin_catch (a catch)");
RB_RUNTIME_WARNING(_Unwind_Resume, "_Unwind_Resume (exceptions)");
RB_RUNTIME_WARNING(__dynamic_cast, "__dynamic_cast (dynamic_cast)");
// A file-scope object with a destructor registers it with __cxa_atexit and the start files' __dso_handle.
RB_LINK_WARNING(__dso_handle, "__dso_handle (a file-scope object with a destructor) is the start files', "
                              "which a plug-in links without: " RB_GUIDE_PAGE);
