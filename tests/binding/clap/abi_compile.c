/* binding/clap/clap.h on its own as C11: the test is that it compiles without a warning. */
#include "binding/clap/clap.h"

int clapAbiCompileC(void);
int clapAbiCompileC(void)
{
    Clap_EventParamValue e = {{sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0},
                              0,
                              0,
                              -1,
                              -1,
                              -1,
                              -1,
                              0.0};
    return (int)e.header.size;
}
