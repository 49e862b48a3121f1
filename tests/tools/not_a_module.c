/* A shared object in the bundle layout that exports none of the VST 3 entry points: vdhost must
 * call it "not a VST 3 module" rather than crash or report a missing file. */
int vd_not_a_module_marker(void);
int vd_not_a_module_marker(void)
{
    return 42;
}
