/*
 * Draws through ctx.console alone, so the notices stay on the local side; only waitForLocalKey
 * reaches out, flushing the caller's output before it blocks. The banner has to come first,
 * because it clears the screen that writeLocalAt then adds to.
 */
#include "door/local_notices.h"


#include "display/display.h"

#include "platform/big_letters.h"
#include "platform/colours.h"
#include "platform/text_screen.h"

namespace grapplon::door {

void showErrorBanner(DoorContext& ctx) {
  auto& screen = ctx.console.screen();
  ctx.console.setColour(pc::kWhite, pc::kBlack);
  screen.clearAll();
  ctx.console.beep();
  platform::drawBigLetters(screen, "ERROR!", '#', 8, 20,
                           platform::textAttribute(pc::kBrightWhite + pc::kBlink, pc::kRed));
}

void writeLocalAt(DoorContext& ctx, int row, int col, std::string_view text, int foreground, int background) {
  ctx.console.locate(row, col);
  ctx.console.setColour(foreground, background);
  ctx.console.write(text);
}

void waitForLocalKey(DoorContext& ctx, double seconds) {
  // The deadline is fixed once, so a wake-up without a key resumes only the remainder: woken 0.5 s
  // into a 2 s wait, the loop waits 1.5 s more.
  const double until = ctx.clock.steady() + seconds;
  display::flushToCaller(ctx);
  ctx.console.present();
  for (;;) {
    // Tested before the time, so a key already queued ends even a wait of zero seconds.
    if (ctx.console.keyWaiting()) {
      ctx.console.readKey();
      return;
    }
    const double left = until - ctx.clock.steady();
    if (left <= 0) return;
    const platform::WaitHandle keyboard = ctx.console.inputHandle();
    if (keyboard == platform::kNoWaitHandle) {
      // No keyboard to wake us (a headless console): only keys already queued count.
      ctx.clock.delay(left);
    } else {
      const platform::Waitable key{keyboard};
      ctx.clock.wait({&key, 1}, left);
    }
  }
}

}  // namespace grapplon::door
