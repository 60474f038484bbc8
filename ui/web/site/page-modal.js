// The page's modal boxes, drawn over the page in its modal layer. Each gives a promise of the
// button pressed.
export class ModalLayer {
  constructor() {
    this.open = false;
    this.returnFocus = null;
  }

  // caption and text; icon 1 a stop sign, 2 an exclamation mark; content, an element shown under
  // the text; onButton, asked before the box closes: false keeps it open.
  show({ caption, text, icon = 0, buttons = ["OK"], content = null, onButton = null }) {
    return new Promise((resolve) => {
      const layer = document.getElementById("modal-layer");
      const box = document.createElement("section");
      box.className = "window modal";
      box.setAttribute("role", "dialog");
      box.setAttribute("aria-modal", "true");
      const bar = document.createElement("div");
      bar.className = "titlebar";
      const title = document.createElement("span");
      title.textContent = caption;
      bar.append(title);
      const body = document.createElement("div");
      body.className = "modal-body";
      if (icon) {
        const sign = document.createElement("span");
        sign.className = icon === 1 ? "sign stop" : "sign exclamation";
        sign.textContent = icon === 1 ? "\u00d7" : "!";
        body.append(sign);
      }
      const message = document.createElement("div");
      message.className = "message";
      if (text !== undefined) {
        const p = document.createElement("p");
        p.textContent = text;
        message.append(p);
      }
      if (content) message.append(content);
      body.append(message);
      const row = document.createElement("div");
      row.className = "buttons";
      const finish = (answer) => {
        if (onButton && onButton(answer) === false) return;
        layer.removeChild(box);
        if (!layer.children.length) {
          layer.hidden = true;
          this.open = false;
        }
        if (this.returnFocus && document.contains(this.returnFocus)) this.returnFocus.focus();
        resolve(answer);
      };
      buttons.forEach((label) => {
        const button = document.createElement("button");
        button.type = "button";
        button.textContent = label;
        button.addEventListener("click", () => finish(label));
        row.append(button);
      });
      box.addEventListener("keydown", (e) => {
        e.stopPropagation();
        if (e.key === "Escape") {
          e.preventDefault();
          finish(buttons.includes("Cancel") ? "Cancel" : buttons.includes("No") ? "No" : buttons[0]);
        } else if (e.key === "Enter" && !(e.target instanceof HTMLButtonElement)) {
          e.preventDefault();
          finish(buttons[0]);
        }
      });
      box.append(bar, body, row);
      if (!this.open) this.returnFocus = document.activeElement;
      this.open = true;
      layer.append(box);
      layer.hidden = false;
      // A text field comes up with its text selected, as a desktop save dialog's name does, so
      // that typing replaces the name offered.
      const field = box.querySelector("input");
      (field || row.firstChild).focus();
      if (field && field.type === "text") field.select();
    });
  }
}
