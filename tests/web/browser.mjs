// Debian's chromium, headless, through playwright-core (which brings no browser of its own): a
// fresh profile each run, nothing fetched from anywhere, and every console error and uncaught
// exception of the page collected for the checks.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

export function chromiumPath() {
    return process.env.VD_CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'])
        .toString().trim();
}

// {context, page, errors, close}; options.downloads accepts downloads, options.mediaDevice
// gives the page a fake capture device (whose use the page is then refused: no permission is
// granted).
export async function openPage(url, options = {}) {
    const profile = mkdtempSync(join(tmpdir(), 'vd-chromium-'));
    const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync',
                  '--autoplay-policy=no-user-gesture-required'];
    if (options.mediaDevice) {
        args.push('--use-fake-device-for-media-stream');
    }
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath(),
        headless: true,
        // The sandbox needs user namespaces that root is not given; other users keep it.
        chromiumSandbox: process.getuid() !== 0,
        args,
        acceptDownloads: options.downloads === true,
        viewport: options.viewport || { width: 900, height: 800 },
        timeout: 120000,
    });
    const page = context.pages()[0] || await context.newPage();
    page.setDefaultTimeout(120000);
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error') {
            errors.push(`console: ${message.text()}`);
        }
    });
    page.on('pageerror', (error) => errors.push(`exception: ${error.message}`));
    await page.goto(url);
    await page.evaluate(() => window.vdPage.ready);
    return {
        context, page, errors,
        close: async () => {
            await context.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}
