// The few lines the node and browser checks share: one line per check, a count, and the exit
// status.
let failed = 0;
let passed = 0;

export function check(ok, what) {
    if (ok) {
        ++passed;
        console.log(`ok    ${what}`);
    } else {
        ++failed;
        console.log(`FAIL  ${what}`);
    }
    return ok;
}

export function report() {
    console.log(`${passed} passed, ${failed} failed`);
    process.exitCode = failed === 0 ? 0 : 1;
}
