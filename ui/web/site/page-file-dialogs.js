// Files from the user's system: the staging of chosen, dropped and uploaded files for the
// program, and the page's own open and save dialogs.
import { StagedField } from "./page-constants.js";
import { acceptOf, unusableNameReason } from "./page-texts.js";
import { STAGING, exists, pathInFolder } from "./page-storage.js";

// Reads files from the user's system into the staging folder in numbered batches, one per
// dialog, drop or upload (ui/web/staged_files.h); a file that cannot be read is named with the
// reason. The program takes a batch once and the page forgets it.
export class Staging {
  constructor() {
    this.batches = new Map();  // batch -> [{ path, name, problem }]
    this.nextBatch = 1;
    this.nextStaged = 1;
    this.copies = 0;  // files being staged
  }

  // Gives the batch.
  async stage(files) {
    this.copies++;
    try {
      const entries = [];
      for (const file of files) {
        const entry = { path: `${STAGING}/${this.nextStaged++}`, name: file.name, problem: "" };
        try {
          FS.writeFile(entry.path, new Uint8Array(await file.arrayBuffer()));
        } catch (error) {
          entry.problem = String(error.code || error.message || error);
        }
        entries.push(entry);
      }
      const batch = this.nextBatch++;
      this.batches.set(batch, entries);
      return batch;
    } finally {
      this.copies--;
    }
  }
  count(batch) {
    return (this.batches.get(batch) || []).length;
  }
  // The staged path, the file's name or why it could not be read (which, a StagedField), as
  // UTF-8.
  text(batch, index, which) {
    const entry = (this.batches.get(batch) || [])[index];
    const fields = { [StagedField.Path]: "path", [StagedField.Name]: "name", [StagedField.Problem]: "problem" };
    const text = entry && fields[which] ? entry[fields[which]] : "";
    return new TextEncoder().encode(text);
  }
  forget(batch) {
    for (const entry of this.batches.get(batch) || []) {
      try { FS.unlink(entry.path); } catch (e) { /* copied and removed, or never made */ }
    }
    this.batches.delete(batch);
  }
}

// Add files: the browser's file chooser; the chosen files are staged, and the program copies
// them into the working folder, where the rules find them. Gives the batch staged, or 0 when
// nothing was chosen.
export function openFileDialog(staging, pattern, multiSelect) {
  return new Promise((resolve) => {
    const input = document.getElementById("open-input");
    input.value = "";
    input.multiple = multiSelect;
    input.accept = acceptOf(pattern);
    input.onchange = async () => {
      const files = [...input.files];
      resolve(files.length ? await staging.stage(files) : 0);
    };
    input.oncancel = () => resolve(0);
    input.click();
  });
}

// Save...: a name in the working folder, the default extension added to a name without one;
// an existing file is replaced only once the user says so. The image is downloaded after the
// build. Gives the name, or null when cancelled.
export async function saveFileDialog(modals, offered, extension, directory, confirmOverwrite) {
  const content = document.createElement("label");
  content.className = "field";
  content.append("File name: ");
  const field = document.createElement("input");
  field.type = "text";
  field.id = "save-name";
  field.value = offered;
  field.spellcheck = false;
  content.append(field);
  const problem = document.createElement("p");
  problem.className = "problem";
  problem.id = "save-problem";
  const note = document.createElement("p");
  note.textContent = `The image is written into the working folder ${directory} and then downloaded.`;
  const holder = document.createElement("div");
  holder.append(content, problem, note);
  for (;;) {
    let chosen = null;
    const answer = await modals.show({
      caption: "Save As", content: holder, buttons: ["Save", "Cancel"],
      onButton: (button) => {
        if (button !== "Save") return true;
        let name = field.value;
        const reason = unusableNameReason(name);
        if (reason) {
          problem.textContent = `"${name}" cannot be used as a file name: ${reason}.`;
          return false;
        }
        if (extension && !name.includes(".")) name += "." + extension;
        chosen = name;
        return true;
      },
    });
    if (answer !== "Save") return null;
    if (confirmOverwrite && exists(pathInFolder(chosen))) {
      const replace = await modals.show({ caption: "Confirm Save As", icon: 2, buttons: ["Yes", "No"],
        text: `${chosen} already exists.\nDo you want to replace it?` });
      if (replace !== "Yes") continue;
    }
    field.select();
    return chosen;
  }
}
